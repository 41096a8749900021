#include "Platform/Windows/WorkspacePlacement.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

Display* display() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
}

bool hasState(QWidget& window, const char* name) {
    Display* x = display();
    XSync(x, False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    bool found = false;
    const Atom wanted = XInternAtom(x, name, False);
    if (XGetWindowProperty(x, window.winId(), XInternAtom(x, "_NET_WM_STATE", False), 0, 64, False,
                           XA_ATOM, &type, &format, &count, &remaining, &data) == Success &&
        format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            found = found || atoms[i] == wanted;
        }
    }
    if (data != nullptr) {
        XFree(data);
    }
    return found;
}

} // namespace

// The shared Xvfb runs no window manager, so what the window asks for stays
// in its properties, where the test reads it.
class TestWorkspacePlacement : public QObject {
    Q_OBJECT

private slots:
    void asksForEveryWorkspaceAtEveryShowing() {
        QWidget window(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        window.resize(200, 100);
        QVERIFY(!WorkspacePlacement::isOnAllWorkspaces(&window));
        WorkspacePlacement::showOnAllWorkspaces(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(WorkspacePlacement::isOnAllWorkspaces(&window));
        QVERIFY(hasState(window, "_NET_WM_STATE_STICKY"));
        // Qt's own state stays beside ours.
        QVERIFY(hasState(window, "_NET_WM_STATE_ABOVE"));

        // Hidden, a window loses its state; the next showing asks again.
        window.hide();
        Display* x = display();
        XDeleteProperty(x, window.winId(), XInternAtom(x, "_NET_WM_STATE", False));
        XDeleteProperty(x, window.winId(), XInternAtom(x, "_NET_WM_DESKTOP", False));
        XSync(x, False);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(WorkspacePlacement::isOnAllWorkspaces(&window));
        QVERIFY(hasState(window, "_NET_WM_STATE_STICKY"));
    }

    void callingTwiceInstallsOnce() {
        QWidget window(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        WorkspacePlacement::showOnAllWorkspaces(&window);
        const int children = int(window.children().size());
        WorkspacePlacement::showOnAllWorkspaces(&window);
        QCOMPARE(int(window.children().size()), children);
    }
};

QTEST_MAIN(TestWorkspacePlacement)
#include "tst_workspaceplacement_x11.moc"
