// The settings and history windows come back to the user when asked for
// (the tray's rows, a second launch), on a real X server under a real
// window manager (openbox): minimized by the window manager as a taskbar
// asks it, while another program's window has the focus.

#include "Features/History/HistoryStore.h"
#include "Features/MenuBar/HistoryWindowController.h"
#include "Features/Settings/SettingsWindowController.h"
#include "support/PrivateWindowManager.h"
#include "support/PrivateXServer.h"
#include "support/TestEnvironment.h"
#include "support/TextField.h"
#include "support/X11Windows.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace {

constexpr int timeout = 10000;
constexpr long normalState = 1;
constexpr long iconicState = 3;

using Show = void (*)();
using Held = QWidget* (*)();

void showSettings() {
    SettingsWindowController::shared().show();
}
QWidget* settingsWindow() {
    return SettingsWindowController::shared().window();
}
void showHistory() {
    HistoryWindowController::shared().show();
}
QWidget* historyWindow() {
    return HistoryWindowController::shared().window();
}

bool isMaximized(QWidget* window) {
    const QByteArrayList state = X11Windows::netWmState(window);
    return state.contains("_NET_WM_STATE_MAXIMIZED_VERT") &&
           state.contains("_NET_WM_STATE_MAXIMIZED_HORZ");
}

} // namespace

Q_DECLARE_METATYPE(Show)
Q_DECLARE_METATYPE(Held)

class TestWindowActivation : public QObject {
    Q_OBJECT

    TestEnvironment m_environment;
    QTemporaryDir m_state;

private slots:
    void initTestCase() {
        m_environment.setVariable(QStringLiteral("XDG_STATE_HOME"), m_state.path());
        QCOMPARE(HistoryStore::shared().filePath(),
                 m_state.filePath(QStringLiteral("Zelto/history.json")));
    }

    void windowComesBack_data() {
        QTest::addColumn<Show>("show");
        QTest::addColumn<Held>("held");
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<bool>("minimized");
        QTest::newRow("settings, minimized") << &showSettings << &settingsWindow << false << true;
        QTest::newRow("history, minimized") << &showHistory << &historyWindow << false << true;
        QTest::newRow("history, behind another window")
            << &showHistory << &historyWindow << false << false;
        // Last: the settings window stays maximized.
        QTest::newRow("settings, maximized and minimized")
            << &showSettings << &settingsWindow << true << true;
    }
    void windowComesBack() {
        QFETCH(Show, show);
        QFETCH(Held, held);
        QFETCH(bool, maximized);
        QFETCH(bool, minimized);

        show();
        QWidget* window = held();
        QVERIFY(window != nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(X11Windows::wmState(window), normalState, timeout);
        if (maximized) {
            window->showMaximized();
            QTRY_VERIFY_WITH_TIMEOUT(isMaximized(window), timeout);
        }
        if (minimized) {
            // Asked again, as a person clicks once more, when a busy window
            // manager let the first request pass while it set the window up.
            bool iconic = false;
            for (int attempt = 0; attempt < 10 && !iconic; ++attempt) {
                X11Windows::iconify(window);
                iconic = QTest::qWaitFor(
                    [window] { return X11Windows::wmState(window) == iconicState; }, 1000);
            }
            QVERIFY(iconic);
            QTRY_VERIFY_WITH_TIMEOUT(window->isMinimized(), timeout);
        }
        // Another program in front: the window manager focuses its window
        // when it maps.
        TextField other;
        QVERIFY(other.show(QStringLiteral("another program"), -1, 0));
        QTRY_VERIFY_WITH_TIMEOUT(X11Windows::activeWindow() != 0 &&
                                     X11Windows::activeWindow() != window->winId(),
                                 timeout);

        show();
        QTRY_COMPARE_WITH_TIMEOUT(X11Windows::wmState(window), normalState, timeout);
        QTRY_COMPARE_WITH_TIMEOUT(X11Windows::activeWindow(), window->winId(), timeout);
        QTRY_VERIFY_WITH_TIMEOUT(window->isActiveWindow(), timeout);
        QVERIFY(!window->isMinimized());
        QCOMPARE(isMaximized(window), maximized);
    }
};

ZELTO_PRIVATE_X_WM_TEST_MAIN(TestWindowActivation)
#include "tst_windowactivation_x11.moc"
