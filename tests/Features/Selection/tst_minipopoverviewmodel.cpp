#include "Features/Selection/MiniPopoverViewModel.h"

#include "Services/DeepSeekError.h"
#include "support/FakeDesktop.h"
#include "support/FakeModelClient.h"
#include "support/TestEnvironment.h"
#include "support/ToastProbe.h"

#include <QTest>

namespace {

struct Card {
    std::shared_ptr<FakeModelClient> client = std::make_shared<FakeModelClient>();
    std::shared_ptr<MiniPopoverViewModel> model;

    explicit Card(const QString& text = QStringLiteral("Good morning, everyone."),
                  const QString& target = QStringLiteral("zh-Hans")) {
        model = std::make_shared<MiniPopoverViewModel>(text, target, TranslationService(client));
    }

    // Starts a stream that stays open after its first fragment, and waits
    // until that fragment is shown.
    void startAndHold(const QString& firstFragment) {
        client->enqueue(FakeModelClient::held({firstFragment}));
        model->start();
        QTRY_COMPARE_WITH_TIMEOUT(model->translation(), firstFragment, 10000);
    }
};

} // namespace

class TestMiniPopoverViewModel : public QObject {
    Q_OBJECT

private slots:
    void startsInItsGeneratingState() {
        TestEnvironment environment;
        Card card;
        QVERIFY(card.model->isStreaming());
        QCOMPARE(card.model->translation(), QString());
        QVERIFY(!card.model->errorMessage().has_value());
        QVERIFY(card.client->calls().isEmpty());
    }

    void streamsTheTranslationThenEnds() {
        TestEnvironment environment;
        Card card;
        card.client->enqueue(FakeModelClient::answer({"大家", "早上好。"}));
        card.model->start();
        QCOMPARE(card.client->calls().size(), 1);
        const auto call = card.client->lastCall();
        QCOMPARE(call.messages.last().content, QStringLiteral("Good morning, everyone."));
        QCOMPARE(call.messages.first().content,
                 TranslationService::systemPrompt(QStringLiteral("zh-Hans")));

        QTRY_VERIFY_WITH_TIMEOUT(!card.model->isStreaming(), 10000);
        QCOMPARE(card.model->translation(), QStringLiteral("大家早上好。"));
        QVERIFY(!card.model->errorMessage().has_value());

        // Shown again after the end: nothing starts.
        card.model->start();
        QCOMPARE(card.client->calls().size(), 1);
    }

    void startsOnlyOnce() {
        TestEnvironment environment;
        Card card;
        card.startAndHold(QStringLiteral("片段"));
        card.model->start();
        QCOMPARE(card.client->calls().size(), 1);
        QCOMPARE(card.client->cancelledStreams(), 0);
    }

    // The card's owner letting go stops its stream there and then: the
    // stream must not keep the card (and the card its client) alive.
    void droppingTheCardStopsItsStream() {
        TestEnvironment environment;
        Card card;
        card.startAndHold(QStringLiteral("片段"));
        const std::weak_ptr<MiniPopoverViewModel> dropped = card.model;
        card.model.reset();
        QVERIFY(dropped.expired());
        QCOMPARE(card.client->cancelledStreams(), 1);
        QVERIFY(!card.client->openStream().send(QStringLiteral("更多")));
    }

    void failureShowsItsDescription_data() {
        QTest::addColumn<QStringList>("before");
        QTest::newRow("before any fragment") << QStringList();
        QTest::newRow("after some fragments") << QStringList({"部分"});
    }

    void failureShowsItsDescription() {
        QFETCH(QStringList, before);
        TestEnvironment environment;
        Card card;
        card.client->enqueue(FakeModelClient::failure(DeepSeekError::missingModel(), before));
        card.model->start();
        QTRY_VERIFY_WITH_TIMEOUT(card.model->errorMessage().has_value(), 10000);
        QCOMPARE(*card.model->errorMessage(), QStringLiteral("尚未填写模型名称。"));
        QVERIFY(!card.model->isStreaming());
        // The partial translation stays, but the error is shown in its
        // place: there is nothing to copy.
        QCOMPARE(card.model->translation(), before.join(QString()));
        QVERIFY(!card.model->canCopy());
    }

    // An answer that ends without any text must not leave the card waiting.
    void emptyAnswerFails_data() {
        QTest::addColumn<QStringList>("fragments");
        QTest::newRow("no fragment") << QStringList();
        QTest::newRow("blanks only") << QStringList({" ", "\n"});
    }

    void emptyAnswerFails() {
        QFETCH(QStringList, fragments);
        TestEnvironment environment;
        Card card;
        card.client->enqueue(FakeModelClient::answer(fragments));
        card.model->start();
        QTRY_VERIFY_WITH_TIMEOUT(!card.model->isStreaming(), 10000);
        QCOMPARE(card.model->errorMessage(),
                 std::optional(DeepSeekError::emptyResponse().description()));
        QVERIFY(!card.model->canCopy());
    }

    // A cancelled stream that ends with nothing is no failure.
    void cancelledEmptyStreamShowsNoError() {
        TestEnvironment environment;
        Card card;
        card.client->enqueue(FakeModelClient::held());
        card.model->start();
        QTRY_COMPARE_WITH_TIMEOUT(card.client->heldStreamCount(), 1, 10000);
        card.model->cancel();
        card.client->openStream().finish();
        QTest::qWait(30);
        QVERIFY(!card.model->errorMessage().has_value());
        QVERIFY(!card.model->isStreaming());
    }

    void failedCardCopiesNothing() {
        TestEnvironment environment;
        FakeDesktop desktop;
        ToastProbe toasts;
        Card card;
        card.client->enqueue(
            FakeModelClient::failure(DeepSeekError::httpStatus(502, std::nullopt), {"部分"}));
        card.model->start();
        QTRY_VERIFY_WITH_TIMEOUT(card.model->errorMessage().has_value(), 10000);
        desktop.pasteboard().setForeignText(QStringLiteral("before"));
        card.model->copyTranslation();
        QCOMPARE(desktop.pasteboard().text(), std::optional(QStringLiteral("before")));
        QCOMPARE(toasts.message(), std::nullopt);
    }

    void cancelIsSilent() {
        TestEnvironment environment;
        Card card;
        card.startAndHold(QStringLiteral("一半"));
        card.model->cancel();
        QVERIFY(!card.model->isStreaming());
        QTRY_COMPARE_WITH_TIMEOUT(card.client->cancelledStreams(), 1, 10000);
        QVERIFY(!card.client->openStream().send(QStringLiteral("更多")));
        QTest::qWait(30);
        QCOMPARE(card.model->translation(), QStringLiteral("一半"));
        QVERIFY(!card.model->errorMessage().has_value());
    }

    void copyPutsTheTranslationOnTheClipboard() {
        TestEnvironment environment;
        FakeDesktop desktop;
        ToastProbe toasts;
        Card card;
        card.client->enqueue(FakeModelClient::answer({"全文"}));
        card.model->start();
        QTRY_VERIFY_WITH_TIMEOUT(!card.model->isStreaming(), 10000);
        desktop.pasteboard().setForeignText(QStringLiteral("before"));
        card.model->copyTranslation();
        QCOMPARE(desktop.pasteboard().contents().size(), 1);
        QCOMPARE(desktop.pasteboard().text(), std::optional(QStringLiteral("全文")));
        QCOMPARE(toasts.message(), std::optional(QStringLiteral("译文已复制")));
        QCOMPARE(toasts.icon(),
                 std::optional(ZEIcons::fromSystemSymbol(QStringLiteral("checkmark"))));
    }
};

QTEST_MAIN(TestMiniPopoverViewModel)
#include "tst_minipopoverviewmodel.moc"
