// The window backdrop and the compositor probe on a real X server (Xvfb,
// which runs no compositor).

#include "Core/Theme/AppearanceManager.h"
#include "Core/Theme/Surfaces.h"
#include "Core/Theme/ZEButton.h"
#include "Platform/Appearance/SystemAppearanceLoader.h"
#include "Platform/Appearance/X11Compositor.h"
#include "support/WidgetRendering.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

Display* display() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->display() : nullptr;
}

// Whether the window carries KDE's blur-behind property.
bool hasBlurProperty(QWidget& window) {
    Display* dpy = display();
    const Atom atom = XInternAtom(dpy, "_KDE_NET_WM_BLUR_BEHIND_REGION", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status =
        XGetWindowProperty(dpy, static_cast<Window>(window.winId()), atom, 0, 16, False,
                           AnyPropertyType, &type, &format, &items, &after, &data);
    if (data != nullptr) {
        XFree(data);
    }
    return status == Success && type == XA_CARDINAL && format == 32;
}

} // namespace

class TestWindowBackdropX11 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (display() == nullptr) {
            QSKIP("needs the xcb platform");
        }
    }

    void plainXServerHasNoCompositor() {
        const X11Compositor::Capabilities capabilities = X11Compositor::probe();
        QVERIFY(!capabilities.compositing);
        QVERIFY(!capabilities.blurBehind);
        const auto appearance = createSystemAppearance();
        QVERIFY(!appearance->hasCompositor());
        QVERIFY(!appearance->canBlurBehindWindows());
    }

    void blurBehindMarksTheNativeWindow() {
        QWidget window;
        window.winId();
        QVERIFY(!hasBlurProperty(window));
        X11Compositor::setBlurBehind(&window, true);
        QVERIFY(hasBlurProperty(window));
        X11Compositor::setBlurBehind(&window, false);
        QVERIFY(!hasBlurProperty(window));
    }

    // What a person sees: the window on screen in the dark appearance.
    void windowOnScreenShowsTheSolidPage() {
        AppearanceManager::setSystemAppearance(createSystemAppearance());
        AppearanceManager::apply(AppAppearanceMode::dark);
        QWidget window;
        window.setWindowFlags(Qt::FramelessWindowHint);
        zeWindowBackground(&window);
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(20, 20, 20, 20);
        auto* button =
            new ZEButton(QStringLiteral("翻译 Translate"), {ZEButtonStyle::Kind::primary}, &window);
        layout->addWidget(button);
        layout->addStretch();
        window.resize(260, 80);
        window.move(40, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!window.testAttribute(Qt::WA_TranslucentBackground));

        const QColor page = Theme::darkValue(Theme::ColorToken::page);
        const QColor accent = Theme::darkValue(Theme::ColorToken::accent);
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(
            (shot = window.screen()
                        ->grabWindow(0, window.x(), window.y(), window.width(), window.height())
                        .toImage(),
             colorsClose(shot.pixelColor(5, 5), page)),
            10000);
        const QPoint inButton = button->geometry().topLeft() + QPoint(4, button->height() / 2);
        VERIFY_COLOR(shot.pixelColor(inButton), accent);
        AppearanceManager::setSystemAppearance(nullptr);
        AppearanceManager::apply(AppAppearanceMode::system);
    }
};

QTEST_MAIN(TestWindowBackdropX11)
#include "tst_windowbackdrop_x11.moc"
