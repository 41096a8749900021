#include "Platform/ScreenGrab/ScreenGrabber.h"

#include <QCoroFuture>
#include <QGuiApplication>
#include <QScreen>
#include <QtConcurrent>

#include <xcb/xcb.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct ReplyDeleter {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, ReplyDeleter>;

// Qt's own connection: libxcb may be used from any thread.
struct Connection {
    xcb_connection_t* connection = nullptr;
    xcb_screen_t* screen = nullptr;
    int screenNumber = 0;
};

Connection qtConnection() {
    Connection result;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !x11->display()) {
        return result;
    }
    result.connection = x11->connection();
    result.screenNumber = DefaultScreen(x11->display());
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(result.connection));
    for (int i = 0; roots.rem > 0; ++i, xcb_screen_next(&roots)) {
        if (i == result.screenNumber) {
            result.screen = roots.data;
            break;
        }
    }
    return result;
}

const xcb_visualtype_t* rootVisual(const xcb_screen_t* screen) {
    for (xcb_depth_iterator_t depths = xcb_screen_allowed_depths_iterator(screen); depths.rem > 0;
         xcb_depth_next(&depths)) {
        for (xcb_visualtype_iterator_t visuals = xcb_depth_visuals_iterator(depths.data);
             visuals.rem > 0; xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == screen->root_visual) {
                return visuals.data;
            }
        }
    }
    return nullptr;
}

int bitsPerPixel(const xcb_setup_t* setup, uint8_t depth) {
    for (xcb_format_iterator_t formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0;
         xcb_format_next(&formats)) {
        if (formats.data->depth == depth) {
            return formats.data->bits_per_pixel;
        }
    }
    return 0;
}

// 8-bit channel value of a pixel under a channel mask.
uint8_t channel(uint32_t pixel, uint32_t mask) {
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    while (!((mask >> shift) & 1)) {
        ++shift;
    }
    const uint32_t maximum = mask >> shift;
    return uint8_t((((pixel & mask) >> shift) * 255 + maximum / 2) / maximum);
}

// The root window's pixels in the rectangle (root coordinates, pixels),
// which must lie inside the root window. Blocking; any thread.
QImage rootPixels(const QRect& rect) {
    const Connection x = qtConnection();
    if (!x.connection || !x.screen) {
        throw ScreenGrabber::Failure{QStringLiteral("无法连接到 X 服务器。")};
    }
    if (rect.isEmpty()) {
        throw ScreenGrabber::Failure{QStringLiteral("截图区域为空。")};
    }
    xcb_generic_error_t* error = nullptr;
    const Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        x.connection,
        xcb_get_image(x.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, x.screen->root, int16_t(rect.x()),
                      int16_t(rect.y()), uint16_t(rect.width()), uint16_t(rect.height()),
                      ~uint32_t(0)),
        &error));
    if (!reply) {
        const int code = error ? error->error_code : 0;
        std::free(error);
        throw ScreenGrabber::Failure{
            QStringLiteral("X 服务器无法读取屏幕图像（错误 %1）。").arg(code)};
    }
    const xcb_setup_t* setup = xcb_get_setup(x.connection);
    const xcb_visualtype_t* visual = rootVisual(x.screen);
    const int bits = bitsPerPixel(setup, reply->depth);
    if (!visual || (bits != 16 && bits != 24 && bits != 32)) {
        throw ScreenGrabber::Failure{QStringLiteral("不支持的屏幕像素格式。")};
    }
    const uint8_t* data = xcb_get_image_data(reply.get());
    const int bytes = bits / 8;
    const int pad = setup->bitmap_format_scanline_pad;
    const int stride = ((rect.width() * bits + pad - 1) / pad) * pad / 8;
    if (xcb_get_image_data_length(reply.get()) < stride * rect.height()) {
        throw ScreenGrabber::Failure{QStringLiteral("X 服务器返回的屏幕图像不完整。")};
    }
    const bool littleEndian = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;

    QImage image(rect.size(), QImage::Format_RGB32);
    const bool direct = bits == 32 && littleEndian && visual->red_mask == 0xFF0000 &&
                        visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF;
    for (int y = 0; y < rect.height(); ++y) {
        const uint8_t* row = data + size_t(y) * size_t(stride);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        if (direct) {
            std::memcpy(out, row, size_t(rect.width()) * 4);
            for (int x0 = 0; x0 < rect.width(); ++x0) {
                out[x0] |= 0xFF000000u;
            }
            continue;
        }
        for (int x0 = 0; x0 < rect.width(); ++x0) {
            const uint8_t* p = row + size_t(x0) * size_t(bytes);
            uint32_t pixel = 0;
            for (int b = 0; b < bytes; ++b) {
                const int index = littleEndian ? b : bytes - 1 - b;
                pixel |= uint32_t(p[index]) << (8 * b);
            }
            out[x0] = qRgb(channel(pixel, visual->red_mask), channel(pixel, visual->green_mask),
                           channel(pixel, visual->blue_mask));
        }
    }
    return image;
}

// Where a screen lies in the root window. Qt keeps each screen's native
// top-left corner as its logical origin and scales only the size.
QRect nativeGeometry(const QScreen* screen) {
    const QRect geometry = screen->geometry();
    const double ratio = screen->devicePixelRatio();
    return QRect(geometry.topLeft(),
                 QSize(qRound(geometry.width() * ratio), qRound(geometry.height() * ratio)));
}

bool compositorRuns() {
    const Connection x = qtConnection();
    if (!x.connection) {
        return false;
    }
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(x.screenNumber);
    const Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        x.connection, xcb_intern_atom(x.connection, 1, uint16_t(name.size()), name.constData()),
        nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE) {
        return false;
    }
    const Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        x.connection, xcb_get_selection_owner(x.connection, atom->atom), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

class X11ScreenGrabber final : public ScreenGrabber {
public:
    bool preflightAccess() override { return true; }
    QCoro::Task<bool> requestAccess() override { co_return true; }

    QList<Display> displays() override {
        if (!qtConnection().connection) {
            throw Failure{QStringLiteral("无法连接到 X 服务器。")};
        }
        return qtScreenDisplays();
    }

    QCoro::Task<QImage> grab(Display display, QRectF source, QSize pixelSize) override {
        const QScreen* screen = screenOfDisplay(display);
        if (!screen) {
            throw Failure{QStringLiteral("显示器“%1”已断开。").arg(display.name)};
        }
        const QRect native = nativeGeometry(screen);
        const double scale = display.scale.value_or(screen->devicePixelRatio());
        const QRect rect =
            displayPixels(native.size(), source, pixelSize, scale).translated(native.topLeft());
        const auto [image, failure] = co_await QtConcurrent::run([rect] {
            // A failure crosses the thread as a message.
            try {
                return std::pair<QImage, QString>(rootPixels(rect), QString());
            } catch (const Failure& failure) {
                return std::pair<QImage, QString>(QImage(), failure.message);
            }
        });
        if (image.isNull()) {
            throw Failure{failure};
        }
        co_return image;
    }

    QCoro::Task<QList<QImage>> stillPictures(QList<Display> displays) override {
        QList<QImage> pictures;
        // Under a compositor the selection is translucent and the screen is
        // read after it.
        if (compositorRuns()) {
            co_return pictures;
        }
        for (const Display& display : displays) {
            const QScreen* screen = screenOfDisplay(display);
            if (!screen) {
                throw Failure{QStringLiteral("显示器“%1”已断开。").arg(display.name)};
            }
            // Before any overlay covers it; brief enough for the main thread.
            QImage picture = rootPixels(nativeGeometry(screen));
            picture.setDevicePixelRatio(screen->devicePixelRatio());
            pictures.append(std::move(picture));
        }
        co_return pictures;
    }

    bool windowsCanBeTranslucent() override { return compositorRuns(); }
};

} // namespace

std::shared_ptr<ScreenGrabber> makeX11ScreenGrabber() {
    return std::make_shared<X11ScreenGrabber>();
}
