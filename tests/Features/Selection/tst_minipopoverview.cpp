#include "Features/Selection/MiniPopoverView.h"

#include "Core/Theme/AppearanceManager.h"
#include "Core/Theme/ClampedText.h"
#include "Core/Theme/FormControls.h"
#include "Core/Theme/SelectableText.h"
#include "Core/Theme/ZEButton.h"
#include "Core/Theme/ZEStatusPill.h"
#include "Features/Selection/MiniPopoverPresenter.h"
#include "Features/Selection/MiniPopoverViewModel.h"
#include "Services/DeepSeekError.h"
#include "support/FakeModelClient.h"
#include "support/FakeSystemAppearance.h"
#include "support/FrameCounter.h"
#include "support/TestEnvironment.h"
#include "support/WidgetRendering.h"

#include <QDir>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(FakeModelClient::Reply)
Q_DECLARE_METATYPE(ZEStatusPill::Kind)

namespace {

constexpr int timeout = 10000;

enum class Body { waiting, translation, error };

// What the card waits for before it is looked at.
enum class Until { streamOpen, fragmentsShown, ended };

// One card face at its real size over a scripted model client.
struct Card {
    TestEnvironment environment;
    std::shared_ptr<FakeModelClient> client = std::make_shared<FakeModelClient>();
    std::shared_ptr<MiniPopoverViewModel> model;
    std::unique_ptr<MiniPopoverView> view;

    explicit Card(FakeModelClient::Reply reply,
                  const QString& source = QStringLiteral("Good morning, everyone."),
                  const QString& target = QStringLiteral("zh-Hans")) {
        client->enqueue(std::move(reply));
        model = std::make_shared<MiniPopoverViewModel>(source, target, TranslationService(client));
        view = std::make_unique<MiniPopoverView>(model, [] {});
        view->resize(MiniPopoverPresenter::cardSize);
        view->show();
    }

    ~Card() {
        model->cancel();
        view.reset();
    }

    bool reached(Until until, const QStringList& fragments) const {
        switch (until) {
        case Until::streamOpen:
            return client->heldStreamCount() == 1;
        case Until::fragmentsShown:
            // The card takes the streamed text on its next frame.
            return model->translation() == fragments.join(QString()) &&
                   view->translationText()->toPlainText() == model->translation();
        case Until::ended:
            return !model->isStreaming();
        }
        return false;
    }

    Body body() const {
        QTest::qWait(0);
        if (view->errorRow()->isVisible()) {
            return Body::error;
        }
        return view->waitingRow()->isVisible() ? Body::waiting : Body::translation;
    }
};

// The strongest contrast any pixel of the image has against the colour:
// faint text has little.
int strongestContrast(const QImage& image, const QColor& against) {
    int strongest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            strongest = std::max(strongest, std::abs(pixel.red() - against.red()) +
                                                std::abs(pixel.green() - against.green()) +
                                                std::abs(pixel.blue() - against.blue()));
        }
    }
    return strongest;
}

QImage copyButtonImage(Card& card, const QColor& page) {
    const QImage face = renderWidget(*card.view, page);
    return face.copy(card.view->copyButton()->geometry());
}

} // namespace

class TestMiniPopoverView : public QObject {
    Q_OBJECT

private slots:
    void init() { m_appearance = std::make_unique<ScopedFakeAppearance>(); }
    void cleanup() {
        m_appearance.reset();
        AppearanceManager::apply(AppAppearanceMode::system);
    }

    // The pill, the body and "复制" in every state of a card.
    void states_data() {
        QTest::addColumn<FakeModelClient::Reply>("reply");
        QTest::addColumn<int>("until");
        QTest::addColumn<QString>("pillText");
        QTest::addColumn<ZEStatusPill::Kind>("pillKind");
        QTest::addColumn<int>("body");
        QTest::addColumn<bool>("copies");
        QTest::addColumn<QString>("shownError");

        const QString name = QStringLiteral("Chinese (Simplified)");
        const auto active = ZEStatusPill::Kind::active;
        QTest::newRow("waiting") << FakeModelClient::held() << int(Until::streamOpen)
                                 << QStringLiteral("生成中") << active << int(Body::waiting)
                                 << false << QString();
        QTest::newRow("streaming")
            << FakeModelClient::held({"大家"}) << int(Until::fragmentsShown)
            << QStringLiteral("生成中") << active << int(Body::translation) << true << QString();
        QTest::newRow("done") << FakeModelClient::answer({"大家", "早上好。"}) << int(Until::ended)
                              << name << ZEStatusPill::Kind::success << int(Body::translation)
                              << true << QString();
        QTest::newRow("failed before any text")
            << FakeModelClient::failure(DeepSeekError::missingModel()) << int(Until::ended) << name
            << ZEStatusPill::Kind::error << int(Body::error) << false
            << DeepSeekError::missingModel().description();
        QTest::newRow("failed after some text")
            << FakeModelClient::failure(DeepSeekError::transport(QStringLiteral("连接已重置")),
                                        {"大家"})
            << int(Until::ended) << name << ZEStatusPill::Kind::error << int(Body::error) << false
            << DeepSeekError::transport(QStringLiteral("连接已重置")).description();
        QTest::newRow("ended without any text")
            << FakeModelClient::answer({}) << int(Until::ended) << name << ZEStatusPill::Kind::error
            << int(Body::error) << false << DeepSeekError::emptyResponse().description();
    }

    void states() {
        QFETCH(FakeModelClient::Reply, reply);
        QFETCH(int, until);
        QFETCH(QString, pillText);
        QFETCH(ZEStatusPill::Kind, pillKind);
        QFETCH(int, body);
        QFETCH(bool, copies);
        QFETCH(QString, shownError);
        const QStringList fragments = reply.fragments;
        Card card(reply);
        QTRY_VERIFY_WITH_TIMEOUT(card.reached(Until(until), fragments), timeout);

        QCOMPARE(card.view->pill()->text(), pillText);
        QCOMPARE(card.view->pill()->kind(), pillKind);
        QCOMPARE(int(card.body()), body);
        QCOMPARE(card.view->copyButton()->isEnabled(), copies);
        if (!shownError.isEmpty()) {
            const QList<TokenLabel*> labels = card.view->errorRow()->findChildren<TokenLabel*>();
            QCOMPARE(labels.size(), 1);
            QCOMPARE(labels.first()->text(), shownError);
        }
        // The footer stays at the bottom of the card whatever the body
        // shows; the body takes the height between.
        const QRect copy = card.view->copyButton()->geometry();
        QCOMPARE(copy.bottom(), MiniPopoverPresenter::cardSize.height() - 14 - 1);
        QCOMPARE(copy.right(), MiniPopoverPresenter::cardSize.width() - 14 - 1);
        if (body == int(Body::waiting)) {
            QVERIFY(card.view->waitingRow()->height() > 48);
        }
    }

    // "复制" looks disabled while it has nothing to copy.
    void copyLooksDisabledWithNothingToCopy() {
        AppearanceManager::apply(AppAppearanceMode::light);
        const QColor page = Theme::color(Theme::ColorToken::page, Theme::Appearance::light);
        Card waiting(FakeModelClient::held());
        QTRY_VERIFY_WITH_TIMEOUT(waiting.reached(Until::streamOpen, {}), timeout);
        Card done(FakeModelClient::answer({"全文"}));
        QTRY_VERIFY_WITH_TIMEOUT(done.reached(Until::ended, {}), timeout);
        const QImage faintImage = copyButtonImage(waiting, page);
        const QImage clearImage = copyButtonImage(done, page);
        const int faint = strongestContrast(faintImage, page);
        const int clear = strongestContrast(clearImage, page);
        QVERIFY2(faint * 2 < clear,
                 qPrintable(QStringLiteral("disabled %1, enabled %2").arg(faint).arg(clear)));
    }

    // A long translation is cut off at the body: the card keeps its size
    // and the footer stays in place.
    void longTranslationIsCutOff() {
        QStringList lines;
        for (int line = 0; line < 30; ++line) {
            lines.append(QStringLiteral("第 %1 行译文，内容很长很长。\n").arg(line));
        }
        Card card(FakeModelClient::answer(lines));
        QTRY_VERIFY_WITH_TIMEOUT(card.reached(Until::ended, {}), timeout);
        // The text on screen takes its last fragments on the next frame.
        QTRY_COMPARE_WITH_TIMEOUT(card.view->translationText()->toPlainText(),
                                  lines.join(QString()), timeout);
        QTest::qWait(0);
        QCOMPARE(card.view->size(), MiniPopoverPresenter::cardSize);
        QWidget* area = card.view->translationArea();
        QVERIFY(area->height() <= MiniPopoverView::maximumTranslationHeight);
        QVERIFY(card.view->translationText()->height() > area->height());
        QVERIFY(area->geometry().bottom() < card.view->copyButton()->geometry().top());
        QCOMPARE(card.view->translationText()->text(), lines.join(QString()));
    }

    // The source on one line, cut to the room beside "复制".
    void sourceIsElidedToTheCardsWidth_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("elided");
        QTest::newRow("short") << QStringLiteral("Good morning") << false;
        QTest::newRow("long") << QStringLiteral("The quarterly report shows that revenue grew by "
                                                "eighteen percent over the previous year.")
                              << true;
        QTest::newRow("several lines: runs on, breaks as spaces")
            << QStringLiteral("First line\nsecond line") << false;
    }

    void sourceIsElidedToTheCardsWidth() {
        QFETCH(QString, source);
        QFETCH(bool, elided);
        Card card(FakeModelClient::held(), source);
        QTest::qWait(0);
        ClampedText* label = card.view->sourceLabel();
        QCOMPARE(label->text(), source);
        const QStringList shown = label->shownLines();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().endsWith(QStringLiteral("…")), elided);
        QVERIFY(!shown.first().contains(QChar::LineSeparator));
        QVERIFY(!shown.first().contains(QLatin1Char('\n')));
        QVERIFY(label->fontMetrics().horizontalAdvance(shown.first()) <= label->width());
        QVERIFY(label->geometry().right() < card.view->copyButton()->geometry().left());
        if (elided) {
            // It uses the room it has, not a fixed share of it.
            QVERIFY(label->width() > MiniPopoverPresenter::cardSize.width() - 2 * 14 -
                                         card.view->copyButton()->width() - 20);
        }
    }

    // Nothing shows beyond the face's rounded corners.
    void faceIsRounded() {
        Card card(FakeModelClient::held());
        const QImage face = renderWidget(*card.view, Qt::transparent);
        QCOMPARE(face.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(face.pixelColor(face.width() - 1, face.height() - 1).alpha(), 0);
        QCOMPARE(face.pixelColor(16, 0).alpha(), 255);
        QCOMPARE(face.pixelColor(4, face.height() / 2).alpha(), 255);
    }

    void screenshots_data() { addScreenshotRows({"streaming", "done", "failed"}); }

    void screenshots() {
        QFETCH(QString, state);
        QFETCH(bool, dark);
        applyScreenshotAppearance(dark);
        const QString source = QStringLiteral(
            "The quarterly report shows that revenue grew by eighteen percent year over year.");
        const QStringList translation = {QStringLiteral("季度报告显示，收入同比增长了百分之十八，"),
                                         QStringLiteral("主要得益于云服务的强劲需求，"),
                                         QStringLiteral("以及两款新硬件产品的发布。")};
        FakeModelClient::Reply reply;
        if (state == QStringLiteral("streaming")) {
            reply = FakeModelClient::held(translation.mid(0, 2));
        } else if (state == QStringLiteral("done")) {
            reply = FakeModelClient::answer(translation);
        } else {
            reply = FakeModelClient::failure(DeepSeekError::httpStatus(429, std::nullopt),
                                             translation.mid(0, 1));
        }
        const QStringList shown = reply.fragments;
        Card card(reply, source);
        QTRY_VERIFY_WITH_TIMEOUT(
            card.reached(
                state == QStringLiteral("streaming") ? Until::fragmentsShown : Until::ended, shown),
            timeout);
        QTest::qWait(100);
        const QImage shot = renderWidget(*card.view, Qt::transparent, 2.0);
        const QString path =
            QDir(testOutputDirectory())
                .filePath(QStringLiteral("card-%1-%2.png")
                              .arg(state, dark ? QStringLiteral("dark") : QStringLiteral("light")));
        QVERIFY2(shot.save(path), qPrintable(path));
        VERIFY_COLOR(shot.pixelColor(shot.width() / 2, 8),
                     Theme::color(Theme::ColorToken::page,
                                  dark ? Theme::Appearance::dark : Theme::Appearance::light));
    }

    // A thousand fragments at once reach the card's text as one update per
    // frame at most, and it ends with all of them.
    void burstReachesTheCardOncePerFrame() {
        Card card(FakeModelClient::held({QStringLiteral("开始：")}));
        QString whole = QStringLiteral("开始：");
        SelectableText* text = card.view->translationText();
        QTRY_COMPARE_WITH_TIMEOUT(text->toPlainText(), whole, timeout);
        UpdatesPerFrame counted(text->document());
        Async::StreamWriter<QString> writer = card.client->openStream(0);
        whole += sendBurst(writer, 1000);
        writer.finish();
        QTRY_VERIFY_WITH_TIMEOUT(!card.model->isStreaming(), timeout);
        QTRY_COMPARE_WITH_TIMEOUT(text->toPlainText(), whole, timeout);
        counted.stop();

        QVERIFY2(counted.atMostOncePerFrame(), qPrintable(counted.summary()));
        QCOMPARE(card.model->translation(), whole);
    }

private:
    std::unique_ptr<ScopedFakeAppearance> m_appearance;
};

QTEST_MAIN(TestMiniPopoverView)
#include "tst_minipopoverview.moc"
