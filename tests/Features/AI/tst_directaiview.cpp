#include "Core/Theme/FrameCoalescer.h"
#include "Core/Theme/SelectableText.h"
#include "Features/AI/DirectAIView.h"
#include "Features/AI/DirectAIViewModel.h"
#include "Features/History/HistoryStore.h"
#include "support/FakeModelClient.h"
#include "support/TestEnvironment.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>

#include <memory>

namespace {

constexpr int timeout = 10000;

// The text widget that shows this text (a question or an answer).
SelectableText* answerOf(QWidget& view, const QString& shown) {
    for (SelectableText* text : view.findChildren<SelectableText*>()) {
        if (text->text() == shown) {
            return text;
        }
    }
    return nullptr;
}

} // namespace

class TestDirectAIView : public QObject {
    Q_OBJECT

private slots:
    void burstReachesTheViewOncePerFrame();
    void longBacklogEndsInView();
};

void TestDirectAIView::burstReachesTheViewOncePerFrame() {
    TestEnvironment environment;
    HistoryStore history(environment.path(QStringLiteral("history.json")));
    auto client = std::make_shared<FakeModelClient>();
    client->enqueue(FakeModelClient::held({QStringLiteral("开始：")}));
    auto model =
        std::make_shared<DirectAIViewModel>(AIService(client), QStringLiteral("zh-Hans"), &history);
    DirectAIView view(model, [] {});
    view.resize(580, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    model->setDraft(QStringLiteral("讲一个很长的故事"));
    model->send();
    QTRY_COMPARE_WITH_TIMEOUT(client->heldStreamCount(), 1, timeout);
    QTRY_COMPARE_WITH_TIMEOUT(model->turns().first().answer, QStringLiteral("开始："), timeout);
    QString whole = QStringLiteral("开始：");
    SelectableText* answer = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((answer = answerOf(view, whole)) && !answer->isPending(), timeout);
    int updates = 0;
    connect(answer->document(), &QTextDocument::contentsChange, this,
            [&updates](int, int, int) { ++updates; });
    int frames = 0;
    std::unique_ptr<FrameCoalescer> frameCounter;
    frameCounter = std::make_unique<FrameCoalescer>([&] {
        ++frames;
        frameCounter->request();
    });
    frameCounter->request();

    // A thousand fragments at once, with a paragraph now and then.
    const Async::StreamWriter<QString> writer = client->openStream(0);
    for (int i = 0; i < 1000; ++i) {
        const QString fragment =
            i % 50 == 49 ? QStringLiteral("段落。\n") : QStringLiteral("片段%1 ").arg(i % 10);
        whole += fragment;
        writer.send(fragment);
    }
    writer.finish();
    QTRY_VERIFY_WITH_TIMEOUT(!model->isStreaming(), timeout);
    QTRY_VERIFY_WITH_TIMEOUT(!answer->isPending(), timeout);
    frameCounter.reset();

    QCOMPARE(answer->toPlainText(), whole);
    QVERIFY2(updates >= 1 && updates <= frames + 1,
             qPrintable(QStringLiteral("%1 updates in %2 frames").arg(updates).arg(frames)));
    // The record holds the whole answer, and the end is in view.
    QCOMPARE(history.records().size(), 1);
    QCOMPARE(history.records().first().resultText, std::optional<QString>(whole));
    QScrollBar* bar = view.findChild<QScrollArea*>()->verticalScrollBar();
    QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0, timeout);
    QTRY_COMPARE_WITH_TIMEOUT(bar->value(), bar->maximum(), timeout);
}

void TestDirectAIView::longBacklogEndsInView() {
    // Far more than a frame lays out: the view follows the answer while the
    // rest comes in, to its end.
    TestEnvironment environment;
    HistoryStore history(environment.path(QStringLiteral("history.json")));
    auto client = std::make_shared<FakeModelClient>();
    client->enqueue(FakeModelClient::held());
    auto model =
        std::make_shared<DirectAIViewModel>(AIService(client), QStringLiteral("zh-Hans"), &history);
    DirectAIView view(model, [] {});
    view.resize(580, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    model->setDraft(QStringLiteral("讲一个很长的故事"));
    model->send();
    QTRY_COMPARE_WITH_TIMEOUT(client->heldStreamCount(), 1, timeout);
    // The turn is on screen, waiting for its answer.
    QTRY_VERIFY_WITH_TIMEOUT(answerOf(view, QStringLiteral("讲一个很长的故事")) &&
                                 answerOf(view, QStringLiteral("讲一个很长的故事"))->isVisible(),
                             timeout);
    const Async::StreamWriter<QString> writer = client->openStream(0);
    // One fragment, so the model has it all at once.
    QString whole;
    for (int i = 0; i < 20000; ++i) {
        whole += QStringLiteral("很长的回答里的一个片段，第%1个。").arg(i) +
                 (i % 20 == 19 ? QStringLiteral("\n") : QString());
    }
    writer.send(whole);
    writer.finish();
    QTRY_VERIFY_WITH_TIMEOUT(!model->isStreaming(), timeout);
    SelectableText* answer = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((answer = answerOf(view, whole)) && !answer->isPending(), timeout);
    QCOMPARE(answer->toPlainText(), whole);
    QScrollBar* bar = view.findChild<QScrollArea*>()->verticalScrollBar();
    QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0, timeout);
    QTRY_COMPARE_WITH_TIMEOUT(bar->value(), bar->maximum(), timeout);
    QCOMPARE(history.records().first().resultText, std::optional<QString>(whole));
}

QTEST_MAIN(TestDirectAIView)
#include "tst_directaiview.moc"
