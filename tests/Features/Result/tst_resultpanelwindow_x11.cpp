#include "Features/Result/ResultPanelWindow.h"
#include "support/X11Windows.h"

#include <QGuiApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

namespace {

constexpr int timeout = 10000;

using X11Windows::isViewable;
using X11Windows::netWmState;

} // namespace

// The panel on a real X server: the level changes in place, without the
// window going away, and its own keys reach it.
class TestResultPanelWindow : public QObject {
    Q_OBJECT

private slots:
    void createdFloatingAsksToStayAbove() {
        ResultPanelWindow window;
        window.setFloating(true);
        window.resize(460, 460);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, timeout));
        QVERIFY2(netWmState(&window).contains("_NET_WM_STATE_ABOVE"),
                 netWmState(&window).join(' ').constData());
    }

    void levelChangesWithoutHidingTheWindow() {
        ResultPanelWindow window;
        window.setContent(new QLabel(QStringLiteral("content")));
        window.resize(460, 460);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, timeout));
        const WId id = window.winId();
        QSignalSpy visibility(window.windowHandle(), &QWindow::visibleChanged);

        window.setFloating(true);
        QVERIFY(window.isFloating());
        QVERIFY(window.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(window.winId(), id);
        QVERIFY(isViewable(&window));
        window.setFloating(false);
        QVERIFY(!window.isFloating());
        QVERIFY(isViewable(&window));
        QCOMPARE(window.winId(), id);
        QCOMPARE(visibility.size(), 0);
        QVERIFY(window.content()->isVisible());
    }

    void escapeAndCloseButton() {
        ResultPanelWindow window;
        window.resize(460, 460);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, timeout));
        QSignalSpy escape(&window, &ResultPanelWindow::escapePressed);
        QSignalSpy closed(&window, &ResultPanelWindow::closedByUser);

        QTest::keyClick(&window, Qt::Key_Escape);
        QCOMPARE(escape.size(), 1);
        QVERIFY(window.isVisible());

        // What the window manager's close button sends.
        window.windowHandle()->close();
        QCOMPARE(closed.size(), 1);
        QVERIFY(!window.isVisible());
    }
};

QTEST_MAIN(TestResultPanelWindow)
#include "tst_resultpanelwindow_x11.moc"
