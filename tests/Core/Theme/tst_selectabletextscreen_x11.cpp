// A streamed text as the X server shows it, in the dark appearance and
// without a compositor (the window is opaque and nothing blends it): what
// the frames drew piece by piece, each appended fragment fading in, is
// pixel for pixel what a full repaint of the window draws.
#include "Core/Theme/SelectableText.h"
#include "Core/Theme/Surfaces.h"
#include "Features/History/HistoryStore.h"
#include "Features/Result/ResultPanelRules.h"
#include "Features/Result/ResultPanelWindow.h"
#include "Features/Result/ResultWindowPresenter.h"
#include "support/DesktopSession.h"
#include "support/FakeModelClient.h"
#include "support/FakeSpeaker.h"
#include "support/FakeSystemAppearance.h"
#include "support/PrivateXServer.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

namespace {

QString fragment(bool chinese, int index) {
    return chinese ? QStringLiteral("会议改到周五下午，")
                   : QStringLiteral("word%1 and more ").arg(index);
}

// What the X server holds for the text's place in its window.
QImage onScreen(const SelectableText& text) {
    QWidget* window = text.window();
    const QRect area =
        text.visibleRegion().boundingRect().translated(text.mapTo(window, QPoint(0, 0)));
    return window->screen()->grabWindow(window->winId()).toImage().copy(area);
}

// The text as the frames left it, then after the whole window is drawn
// again.
void compareWithFullRepaint(SelectableText& text) {
    QTRY_VERIFY_WITH_TIMEOUT(!text.isPending() && !text.isFading(), 5000);
    QTest::qWait(100);
    // Whole in view: a frame that drew outside would not show.
    QCOMPARE(text.visibleRegion().boundingRect(), text.rect());
    const QImage streamed = onScreen(text);
    text.window()->repaint();
    QTest::qWait(100);
    const QImage full = onScreen(text);
    QVERIFY(!streamed.isNull());
    QCOMPARE(streamed.size(), full.size());
    QCOMPARE(streamed, full);
}

} // namespace

class TestSelectableTextScreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(m_desktop.isReady(), qPrintable(m_desktop.error())); }

    void streamedTextEqualsFullRepaint_data() {
        QTest::addColumn<bool>("chinese");
        QTest::addColumn<bool>("fades");
        QTest::newRow("words, fading in") << false << true;
        QTest::newRow("words, at once") << false << false;
        QTest::newRow("Chinese, fading in") << true << true;
    }
    void streamedTextEqualsFullRepaint() {
        QFETCH(bool, chinese);
        QFETCH(bool, fades);
        ScopedFakeAppearance appearance;
        appearance->setColorScheme(SystemColorScheme::dark);
        QWidget window;
        window.setWindowFlags(Qt::FramelessWindowHint);
        zeWindowBackground(&window);
        window.setGeometry(60, 60, 420, 560);
        auto* layout = new QVBoxLayout(&window);
        auto* text = new SelectableText(Theme::body(), Theme::ColorToken::ink, 5, &window);
        text->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(text);
        layout->addStretch();
        if (fades) {
            const ResultPanelRules::Animation fade = ResultPanelRules::appendFade(false);
            text->setAppendFade(fade.curve, fade.milliseconds);
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QString answer;
        for (int i = 0; i < 40; ++i) {
            answer += fragment(chinese, i);
            text->setText(answer);
            QTest::qWait(20);
        }
        compareWithFullRepaint(*text);
    }

    // The result panel's translation and a conversation's answer.
    void resultPanelTextEqualsFullRepaint_data() {
        QTest::addColumn<bool>("chinese");
        QTest::addColumn<bool>("conversation");
        QTest::newRow("translation") << true << false;
        QTest::newRow("answer") << false << true;
    }
    void resultPanelTextEqualsFullRepaint() {
        QFETCH(bool, chinese);
        QFETCH(bool, conversation);
        ScopedFakeAppearance appearance;
        appearance->setColorScheme(SystemColorScheme::dark);
        TestEnvironment environment;
        HistoryStore history(environment.path("history.json"));
        auto client = std::make_shared<FakeModelClient>();
        client->enqueue(FakeModelClient::held());
        ResultWindowPresenter presenter;
        presenter.setServicesFactory([&]() {
            ResultPanelViewModel::Services services;
            services.translationService = TranslationService(client);
            services.aiService = AIService(client);
            services.speaker = std::make_unique<FakeSpeaker>(std::make_shared<FakeSpeaker::Log>());
            services.history = &history;
            return services;
        });
        presenter.show(QStringLiteral("Meeting moved to Friday afternoon"), QString());
        QVERIFY(QTest::qWaitForWindowExposed(presenter.panel()));
        if (conversation) {
            presenter.latestViewModel()->startConversation(AIAction::explain);
        } else {
            presenter.latestViewModel()->translate();
        }
        QTRY_COMPARE(client->heldStreamCount(), 1);
        const Async::StreamWriter<QString> writer = client->openStream(0);
        QString answer;
        for (int i = 0; i < 24; ++i) {
            answer += fragment(chinese, i);
            writer.send(fragment(chinese, i));
            QTest::qWait(25);
        }
        SelectableText* shown = nullptr;
        QTRY_VERIFY([&] {
            for (SelectableText* text : presenter.panel()->findChildren<SelectableText*>()) {
                if (text->toPlainText() == answer) {
                    shown = text;
                }
            }
            return shown != nullptr;
        }());
        shown->setFocusPolicy(Qt::NoFocus);
        shown->clearFocus();
        compareWithFullRepaint(*shown);
        writer.finish();
    }

private:
    DesktopSession m_desktop;
};

ZELTO_PRIVATE_X_TEST_MAIN(TestSelectableTextScreen)
#include "tst_selectabletextscreen_x11.moc"
