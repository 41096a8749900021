#include "Features/Translate/InputTranslatePresenter.h"

#include "Core/Theme/ZEButton.h"
#include "Features/History/HistoryStore.h"
#include "Features/Translate/InputTranslateView.h"
#include "Features/Translate/InputTranslateViewModel.h"
#include "Platform/Preferences/Preferences.h"
#include "Services/AppConfig.h"
#include "support/FakeModelServer.h"
#include "support/TestEnvironment.h"

#include <QTemporaryDir>

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;

namespace {

FakeModelServer::Response translation(const QByteArray& text) {
    return FakeModelServer::dataEvents(
        {QByteArray(R"({"choices":[{"delta":{"content":")") + text + R"("}}]})", "[DONE]"});
}

// Drops the window before the server it may stream from goes away.
struct WindowCloser {
    ~WindowCloser() { InputTranslatePresenter::shared().close(); }
};

} // namespace

class TestInputTranslatePresenter : public QObject {
    Q_OBJECT

private slots:
    // The windows record into the shared history: it is built here, in a
    // folder of the test's own, and keeps that file for the whole run.
    void initTestCase() {
        TestEnvironment environment;
        environment.setVariable(QStringLiteral("XDG_STATE_HOME"), m_state.path());
        QCOMPARE(HistoryStore::shared().filePath(),
                 m_state.filePath(QStringLiteral("Zelto/history.json")));
    }

    void showBuildsAnEmptyWindow() {
        TestEnvironment environment;
        FakeModelServer server;
        WindowCloser closer;
        Preferences::setValue(PreferenceKeys::targetLanguage, QStringLiteral("ko"));

        InputTranslatePresenter::shared().show(QString());
        InputTranslateView* window = InputTranslatePresenter::shared().window();
        QVERIFY(window != nullptr);
        QVERIFY(window->isVisible());
        QCOMPARE(window->size(), QSize(760, 490));
        QCOMPARE(window->minimumSize(), QSize(620, 400));
        // Centred (up to the frame the platform draws around it).
        QVERIFY((window->frameGeometry().center() -
                 QGuiApplication::primaryScreen()->availableGeometry().center())
                    .manhattanLength() <= 4);
        QCOMPARE(window->viewModel().targetLanguage(), QStringLiteral("ko"));
        QCOMPARE(window->languagePicker()->currentData().toString(), QStringLiteral("ko"));
        QCOMPARE(window->languagePicker()->count(),
                 static_cast<int>(AppConfig::languageOptions().size()));
        QVERIFY(!window->viewModel().isStreaming());
        QVERIFY(!window->translateButton()->isEnabled());
        QTest::qWait(50);
        QVERIFY(server.requests().isEmpty());
        // Titled without a title of its own; closable, resizable, no
        // minimise button.
        QCOMPARE(window->windowTitle(), QString());
        const Qt::WindowFlags flags = window->windowFlags();
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    }

    // The keyboard focus is in the input pane at every showing, wherever
    // it was before.
    void focusIsInTheInputPaneOnEveryShow() {
        TestEnvironment environment;
        WindowCloser closer;
        InputTranslatePresenter::shared().show(QString());
        InputTranslateView* window = InputTranslatePresenter::shared().window();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTRY_COMPARE(QApplication::focusWidget(), window->input());

        // Shown again while open, after the focus went to the picker.
        window->languagePicker()->setFocus();
        QCOMPARE(QApplication::focusWidget(), window->languagePicker());
        InputTranslatePresenter::shared().show(QString());
        QTRY_COMPARE(QApplication::focusWidget(), window->input());

        // Shown again after the title-bar close.
        window->languagePicker()->setFocus();
        QVERIFY(window->close());
        InputTranslatePresenter::shared().show(QString());
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTRY_COMPARE(QApplication::focusWidget(), window->input());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("typed at once"));
        QCOMPARE(window->viewModel().inputText(), QStringLiteral("typed at once"));
    }

    void textIsTranslatedAtOnceAndIgnoredWhenHeld() {
        TestEnvironment environment;
        FakeModelServer server;
        WindowCloser closer;
        environment.setVariable(QStringLiteral("ZELTO_BASE_URL"), server.baseUrl());
        environment.setVariable(QStringLiteral("ZELTO_API_KEY"), QStringLiteral("sk-test"));
        server.enqueue(translation("你好"));

        InputTranslatePresenter::shared().show(QStringLiteral("Hello there"));
        InputTranslateView* window = InputTranslatePresenter::shared().window();
        QVERIFY(window->viewModel().isStreaming());
        QTRY_COMPARE_WITH_TIMEOUT(window->output()->toPlainText(), QStringLiteral("你好"), 15000);
        QCOMPARE(window->input()->toPlainText(), QStringLiteral("Hello there"));
        QTRY_VERIFY_WITH_TIMEOUT(!window->viewModel().isStreaming(), 15000);
        const HistoryRecord record = HistoryStore::shared().records().first();
        QCOMPARE(record.sourceText, QStringLiteral("Hello there"));
        QCOMPARE(record.resultText, std::optional(QStringLiteral("你好")));
        QCOMPARE(record.recordType, QStringLiteral("input-translation"));

        // Held: the same window comes to the front; the text is ignored.
        InputTranslatePresenter::shared().show(QStringLiteral("something else"));
        QCOMPARE(InputTranslatePresenter::shared().window(), window);
        QCOMPARE(window->input()->toPlainText(), QStringLiteral("Hello there"));
        QTest::qWait(50);
        QCOMPARE(server.requests().size(), 1);
    }

    void titleBarCloseKeepsTheWindowHeaderCloseDropsIt() {
        TestEnvironment environment;
        FakeModelServer server;
        WindowCloser closer;
        environment.setVariable(QStringLiteral("ZELTO_BASE_URL"), server.baseUrl());
        environment.setVariable(QStringLiteral("ZELTO_API_KEY"), QStringLiteral("sk-test"));
        auto slow = FakeModelServer::dataEvents({R"({"choices":[{"delta":{"content":"半"}}]})"});
        slow.holdAfterPieces = 20s;
        server.enqueue(slow);

        InputTranslatePresenter::shared().show(QStringLiteral("Hello"));
        QPointer<InputTranslateView> window = InputTranslatePresenter::shared().window();
        QTRY_COMPARE_WITH_TIMEOUT(window->output()->toPlainText(), QStringLiteral("半"), 15000);

        // The title-bar close hides it and stops the stream, keeping texts.
        QVERIFY(window->close());
        QVERIFY(!window->isVisible());
        QVERIFY(!window->viewModel().isStreaming());
        QVERIFY(server.waitForAbandonedStreams(1, 15s));
        InputTranslatePresenter::shared().show(QString());
        QCOMPARE(InputTranslatePresenter::shared().window(), window.data());
        QVERIFY(window->isVisible());
        QCOMPARE(window->output()->toPlainText(), QStringLiteral("半"));

        // The header's close drops it; the next one reads the language afresh.
        Preferences::setValue(PreferenceKeys::targetLanguage, QStringLiteral("de"));
        InputTranslatePresenter::shared().close();
        QVERIFY(InputTranslatePresenter::shared().window() == nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 5000);
        InputTranslatePresenter::shared().show(QString());
        QCOMPARE(InputTranslatePresenter::shared().window()->viewModel().targetLanguage(),
                 QStringLiteral("de"));
        QCOMPARE(InputTranslatePresenter::shared().window()->input()->toPlainText(), QString());
    }

private:
    QTemporaryDir m_state;
};

QTEST_MAIN(TestInputTranslatePresenter)
#include "tst_inputtranslatepresenter.moc"
