#include "Platform/ScreenGrab/ScreenGrabber.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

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
    QCoro::Task<QList<QImage>> stillPictures(QList<Display>) override { co_return {}; }
    bool windowsCanBeTranslucent() override { return true; }
};

} // namespace

QRect displayPixels(QSize pictureSize, QRectF source, QSize pixelSize, double scale) {
    const int width = std::min(pixelSize.width(), pictureSize.width());
    const int height = std::min(pixelSize.height(), pictureSize.height());
    const int x = std::clamp(int(std::floor(source.x() * scale)), 0, pictureSize.width() - width);
    const int y = std::clamp(int(std::floor(source.y() * scale)), 0, pictureSize.height() - height);
    return QRect(x, y, width, height);
}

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
