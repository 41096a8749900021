#include "Platform/ScreenGrab/ScreenGrabber.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

class NullScreenGrabber final : public ScreenGrabber {
public:
    bool preflightAccess() override { return true; }
    QCoro::Task<bool> requestAccess() override { co_return true; }
    QList<Display> displays() override { return qtScreenDisplays(); }
    QCoro::Task<QImage> grab(Display, QRectF, QSize) override {
        throw Failure{QStringLiteral("此桌面不支持截图。")};
        co_return QImage();
    }
    bool windowsCanBeTranslucent() override { return true; }
    QImage freezeFrame(QScreen*) override { return {}; }
};

} // namespace

std::shared_ptr<ScreenGrabber> makeNullScreenGrabber() {
    return std::make_shared<NullScreenGrabber>();
}

QList<ScreenGrabber::Display> qtScreenDisplays() {
    QList<ScreenGrabber::Display> displays;
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) {
        return displays;
    }
    // Qt lists the primary screen first.
    const QPoint origin = screens.front()->geometry().topLeft();
    for (QScreen* screen : screens) {
        displays.append(ScreenGrabber::Display{
            screen->name(),
            QRectF(screen->geometry().translated(-origin)),
            screen->devicePixelRatio(),
        });
    }
    return displays;
}

QScreen* screenOfDisplay(const ScreenGrabber::Display& display) {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == display.name) {
            return screen;
        }
    }
    return nullptr;
}
