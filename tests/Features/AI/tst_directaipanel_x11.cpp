// The chat panel under a real window manager (openbox, on an X server of
// the test's own): it stays above other windows on every workspace, moves
// when its background is dragged, and loses its compact state's focus to
// another program by closing.

#include "Features/AI/DirectAIView.h"
#include "Features/AI/DirectAIViewModel.h"
#include "Features/AI/DirectAIWindowPresenter.h"
#include "Platform/Windows/WorkspacePlacement.h"
#include "support/PrivateWindowManager.h"
#include "support/PrivateXServer.h"
#include "support/TestEnvironment.h"
#include "support/X11Windows.h"
#include "support/XTestClient.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

constexpr int timeout = 10000;

using X11Windows::currentWorkspace;
using X11Windows::isViewable;
using X11Windows::netWmState;
using X11Windows::stackingIndex;
using X11Windows::switchToWorkspace;

Display* display() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
}

Window focusedWindow() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display(), &focus, &revert);
    return focus;
}

DirectAIPanel* panel() {
    return DirectAIWindowPresenter::shared().panel();
}

struct PanelCloser {
    ~PanelCloser() { DirectAIWindowPresenter::shared().close(); }
};

// Shows the panel with the focus; expanded, after a question the service
// is not configured for (its turn stays with the error).
bool showPanel(bool expanded) {
    DirectAIWindowPresenter::shared().show();
    if (!QTest::qWaitForWindowActive(panel(), timeout)) {
        return false;
    }
    if (expanded) {
        DirectAIViewModel* model = DirectAIWindowPresenter::shared().viewModel();
        model->setDraft(QStringLiteral("问题"));
        model->send();
        const QDeadlineTimer deadline(timeout);
        while (!deadline.hasExpired() &&
               (!DirectAIWindowPresenter::shared().isExpanded() || panel()->isAnimatingFrame())) {
            QTest::qWait(20);
        }
    }
    return panel() != nullptr && panel()->isActiveWindow() &&
           DirectAIWindowPresenter::shared().isExpanded() == expanded &&
           !panel()->isAnimatingFrame();
}

// Where nothing but the panel's background is under the pointer: the brand
// mark of the floating composer, or the empty middle of the header.
QPoint backgroundPoint(bool expanded) {
    const QRect frame = panel()->frame();
    if (expanded) {
        return {frame.center().x(), frame.top() + DirectAIView::headerHeight / 2};
    }
    const QRect pill = DirectAIView::compactComposerRect(frame.size());
    return frame.topLeft() + QPoint(pill.left() + 14 + 12, pill.center().y());
}

} // namespace

class TestDirectAIPanelX11 : public QObject {
    Q_OBJECT

private slots:
    void init() { m_environment = std::make_unique<TestEnvironment>(); }
    void cleanup() { m_environment.reset(); }

    void staysAboveOtherWindowsOnEveryWorkspace() {
        PanelCloser closer;
        QVERIFY(showPanel(true));
        QVERIFY(netWmState(panel()).contains("_NET_WM_STATE_ABOVE"));
        QVERIFY(WorkspacePlacement::isOnAllWorkspaces(panel()));
        // On the next workspace it is still there.
        switchToWorkspace(1);
        QTRY_COMPARE_WITH_TIMEOUT(currentWorkspace(), 1L, timeout);
        QTest::qWait(200);
        QVERIFY(isViewable(panel()));
        switchToWorkspace(0);
        QTRY_COMPARE_WITH_TIMEOUT(currentWorkspace(), 0L, timeout);

        // Another program's window over the same place takes the focus: the
        // expanded panel stays, above it.
        XTestClient other;
        QVERIFY(other.isOpen());
        const QRect frame = panel()->frame();
        other.takeFocus(frame.x() - 40, frame.y() - 40, frame.width(), frame.height());
        QTRY_VERIFY_WITH_TIMEOUT(!panel()->isActiveWindow(), timeout);
        QTest::qWait(200);
        QVERIFY(panel() != nullptr && panel()->isVisible());
        const Window otherWindow = focusedWindow();
        QVERIFY(otherWindow != Window(panel()->winId()));
        QVERIFY2(stackingIndex(panel()->winId()) > stackingIndex(otherWindow),
                 qPrintable(QStringLiteral("panel %1, other %2")
                                .arg(stackingIndex(panel()->winId()))
                                .arg(stackingIndex(otherWindow))));
    }

    void draggingTheBackgroundMovesThePanel_data() {
        QTest::addColumn<bool>("expanded");
        QTest::newRow("compact") << false;
        QTest::newRow("expanded") << true;
    }
    void draggingTheBackgroundMovesThePanel() {
        QFETCH(bool, expanded);
        PanelCloser closer;
        QVERIFY(showPanel(expanded));
        QPointer<DirectAIPanel> shown = panel();
        const QRect before = shown->frame();
        const QPoint start = backgroundPoint(expanded);
        const QPoint delta(-90, 70);

        XTestClient pointer;
        QVERIFY(pointer.isOpen());
        pointer.movePointer(start.x(), start.y());
        QTest::qWait(100);
        pointer.pressButton();
        // Slowly: longer than the moment after which the panel seems to
        // have lost the focus while the window manager holds it.
        for (int step = 1; step <= 15; ++step) {
            QTest::qWait(50);
            pointer.movePointer(start.x() + delta.x() * step / 15,
                                start.y() + delta.y() * step / 15);
        }
        QTest::qWait(100);
        pointer.releaseButton();

        QTRY_COMPARE_WITH_TIMEOUT(shown ? shown->frame().topLeft() : QPoint(),
                                  before.topLeft() + delta, timeout);
        QCOMPARE(shown->frame().size(), before.size());
        // Dragged, not dismissed: the compact panel is still there, with the
        // focus.
        QTRY_VERIFY_WITH_TIMEOUT(shown->isActiveWindow(), timeout);
        QTest::qWait(200);
        QCOMPARE(panel(), shown.data());
    }

    // Expanded, its edges resize it, down to the expanded minimum.
    void edgesResizeTheExpandedPanel() {
        PanelCloser closer;
        QVERIFY(showPanel(true));
        QPointer<DirectAIPanel> shown = panel();
        const QRect before = shown->frame();
        XTestClient pointer;
        QVERIFY(pointer.isOpen());
        const auto drag = [&pointer](const QPoint& from, const QPoint& by) {
            pointer.movePointer(from.x(), from.y());
            QTest::qWait(100);
            pointer.pressButton();
            for (int step = 1; step <= 10; ++step) {
                QTest::qWait(40);
                pointer.movePointer(from.x() + by.x() * step / 10, from.y() + by.y() * step / 10);
            }
            QTest::qWait(100);
            pointer.releaseButton();
        };

        drag(QPoint(before.right() - 2, before.center().y()), QPoint(-60, 0));
        QTRY_COMPARE_WITH_TIMEOUT(shown->frame().width(), before.width() - 60, timeout);
        QCOMPARE(shown->frame().topLeft(), before.topLeft());

        const QRect wider = shown->frame();
        drag(QPoint(wider.center().x(), wider.bottom() - 2), QPoint(0, -300));
        QTRY_COMPARE_WITH_TIMEOUT(shown->frame().height(),
                                  DirectAIWindowPresenter::expandedMinimumSize.height(), timeout);
        QCOMPARE(shown->frame().topLeft(), before.topLeft());
    }

    void losingTheFocusToAnotherProgram_data() {
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<bool>("closes");
        QTest::newRow("compact") << false << true;
        QTest::newRow("expanded") << true << false;
    }
    void losingTheFocusToAnotherProgram() {
        QFETCH(bool, expanded);
        QFETCH(bool, closes);
        PanelCloser closer;
        QVERIFY(showPanel(expanded));
        QPointer<DirectAIPanel> shown = panel();
        XTestClient other;
        QVERIFY(other.isOpen());
        other.takeFocus(10, 10, 200, 100);
        if (closes) {
            QTRY_VERIFY_WITH_TIMEOUT(shown.isNull(), timeout);
            QCOMPARE(panel(), nullptr);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!shown->isActiveWindow(), timeout);
        QTest::qWait(300);
        QCOMPARE(panel(), shown.data());
        QVERIFY(shown->isVisible());
    }

private:
    std::unique_ptr<TestEnvironment> m_environment;
};

ZELTO_PRIVATE_X_WM_TEST_MAIN(TestDirectAIPanelX11)

#include "tst_directaipanel_x11.moc"
