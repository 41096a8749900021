// The card on a real X server under a real window manager (openbox): above
// a focused full-screen window, on every workspace, and never taking the
// focus, not even when its button is clicked.

#include "Core/Theme/ZEButton.h"
#include "Features/Selection/MiniPopoverPresenter.h"
#include "Features/Selection/MiniPopoverView.h"
#include "Features/Selection/MiniPopoverViewModel.h"
#include "support/FakeModelServer.h"
#include "support/PrivateWindowManager.h"
#include "support/PrivateXServer.h"
#include "support/TestEnvironment.h"
#include "support/X11Windows.h"
#include "support/XTestClient.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QTest>
#include <QWidget>

namespace {

constexpr int timeout = 10000;

bool isAbove(QWidget* upper, QWidget* lower) {
    const int up = X11Windows::stackingIndex(upper->winId());
    const int down = X11Windows::stackingIndex(lower->winId());
    return up >= 0 && down >= 0 && up > down;
}

bool isFullScreen(QWidget* window) {
    return X11Windows::netWmState(window).contains(QByteArrayLiteral("_NET_WM_STATE_FULLSCREEN"));
}

struct CardCloser {
    ~CardCloser() { MiniPopoverPresenter::shared().close(); }
};

} // namespace

class TestMiniPopoverPanel : public QObject {
    Q_OBJECT

private slots:
    // A window manager that has just announced itself may still miss a
    // window mapped while it starts up, for good: wait until it frames a
    // new one (a fresh one at each try).
    void initTestCase() {
        bool managed = false;
        for (int attempt = 0; attempt < 40 && !managed; ++attempt) {
            QWidget probe;
            probe.resize(50, 50);
            probe.show();
            managed = QTest::qWaitFor(
                [&probe] { return X11Windows::frameOf(probe.winId()) != probe.winId(); }, 500);
        }
        QVERIFY2(managed, "openbox manages no window");
    }

    // The closed card's window goes by a deferred delete and its stopped
    // transfer ends on a later turn: let both happen inside the case.
    void cleanup() {
        MiniPopoverPresenter::shared().close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(50);
    }

    void aboveAFocusedFullScreenWindowWithoutTakingTheFocus() {
        TestEnvironment environment;
        FakeModelServer server;
        CardCloser closer;
        environment.setVariable(QStringLiteral("ZELTO_BASE_URL"), server.baseUrl());
        environment.setVariable(QStringLiteral("ZELTO_API_KEY"), QStringLiteral("sk-test"));
        server.enqueue(FakeModelServer::dataEvents(
            {R"({"choices":[{"delta":{"content":"大家早上好。"}}]})", "[DONE]"}));

        QWidget full;
        full.setWindowTitle(QStringLiteral("full screen"));
        full.resize(400, 300);
        full.show();
        QVERIFY(QTest::qWaitForWindowExposed(&full));
        full.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&full));
        full.setWindowState(Qt::WindowFullScreen);
        QTRY_VERIFY_WITH_TIMEOUT(isFullScreen(&full), timeout);

        QCursor::setPos(QPoint(300, 200));
        MiniPopoverPresenter::shared().show(QStringLiteral("Good morning, everyone."));
        QWidget* panel = MiniPopoverPresenter::shared().panel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QTRY_VERIFY_WITH_TIMEOUT(isAbove(panel, &full), timeout);
        QCOMPARE(QApplication::activeWindow(), &full);

        // The full-screen window raised and focused again stays below.
        full.raise();
        full.activateWindow();
        QTest::qWait(300);
        QVERIFY(isAbove(panel, &full));

        MiniPopoverViewModel* model = MiniPopoverPresenter::shared().viewModel();
        QTRY_VERIFY_WITH_TIMEOUT(!model->isStreaming(), timeout);
        QCOMPARE(model->translation(), QStringLiteral("大家早上好。"));
        ZEButton* copy = MiniPopoverPresenter::shared().view()->copyButton();
        QTRY_VERIFY_WITH_TIMEOUT(copy->isEnabled(), timeout);
        const QPoint target = copy->mapToGlobal(copy->rect().center());
        XTestClient pointer;
        QVERIFY(pointer.isOpen());
        pointer.movePointer(target.x(), target.y());
        pointer.pressButton();
        pointer.releaseButton();
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(),
                                  QStringLiteral("大家早上好。"), timeout);
        QTest::qWait(200);
        QCOMPARE(QApplication::activeWindow(), &full);
        QVERIFY(!panel->isActiveWindow());
        QVERIFY(isAbove(panel, &full));
    }

    void onEveryWorkspace() {
        TestEnvironment environment;
        FakeModelServer server;
        CardCloser closer;
        environment.setVariable(QStringLiteral("ZELTO_BASE_URL"), server.baseUrl());
        environment.setVariable(QStringLiteral("ZELTO_API_KEY"), QStringLiteral("sk-test"));
        auto held = FakeModelServer::dataEvents({R"({"choices":[{"delta":{"content":"早"}}]})"});
        held.holdAfterPieces = std::chrono::seconds(20);
        server.enqueue(held);

        // A window the window manager moves off the screen with its
        // workspace, beside the card.
        QWidget normal;
        normal.resize(200, 100);
        normal.show();
        QVERIFY(QTest::qWaitForWindowExposed(&normal));
        MiniPopoverPresenter::shared().show(QStringLiteral("Good morning"));
        QWidget* panel = MiniPopoverPresenter::shared().panel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));

        const long before = X11Windows::currentWorkspace();
        QVERIFY(before >= 0);
        const long other = before == 0 ? 1 : 0;
        X11Windows::switchToWorkspace(other);
        QTRY_COMPARE_WITH_TIMEOUT(X11Windows::currentWorkspace(), other, timeout);
        QTRY_VERIFY_WITH_TIMEOUT(!X11Windows::isViewable(&normal), timeout);
        QVERIFY(X11Windows::isViewable(panel));
        X11Windows::switchToWorkspace(before);
        QTRY_COMPARE_WITH_TIMEOUT(X11Windows::currentWorkspace(), before, timeout);
        QVERIFY(X11Windows::isViewable(panel));
    }
};

// A window manager of the test's own needs a display of its own.
ZELTO_PRIVATE_X_WM_TEST_MAIN(TestMiniPopoverPanel)
#include "tst_minipopoverpanel_x11.moc"
