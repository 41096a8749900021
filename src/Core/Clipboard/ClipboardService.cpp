#include "Core/Clipboard/ClipboardService.h"

#include "Platform/Clipboard/Pasteboard.h"
#include "Platform/PlatformLayers.h"

#include <QBuffer>
#include <QImageReader>

namespace ClipboardService {

namespace {

// Decoded pixels take up to 8 bytes each (16-bit colour with alpha).
constexpr qint64 largestPixelBytes = 8;

// An encoded image the clipboard offers, decoded within our own bound.
// Throws ImageTooLargeError before decoding anything larger.
std::optional<QImage> decode(QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > maximumImagePixels) {
        throw ImageTooLargeError(size);
    }
    reader.setAllocationLimit(int(maximumImagePixels * largestPixelBytes / (1024 * 1024)) + 1);
    QImage image = reader.read();
    if (image.isNull()) {
        return std::nullopt;
    }
    return image;
}

} // namespace

ImageTooLargeError::ImageTooLargeError(QSize size)
    : ZeltoError(QStringLiteral("剪贴板中的图片太大（%1 × %2 像素），最多可识别 %3 万像素的图片。")
                     .arg(size.width())
                     .arg(size.height())
                     .arg(maximumImagePixels / 10'000))
    , m_size(size) {
}

std::optional<QImage> readImage() {
    const std::shared_ptr<Pasteboard> pasteboard = PlatformLayers::pasteboard();
    const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
    for (const QString& format : pasteboard->formats()) {
        if (!format.startsWith(QLatin1String("image/")) || !readable.contains(format.toLatin1())) {
            continue;
        }
        const std::optional<QByteArray> bytes = pasteboard->data(format);
        if (!bytes || bytes->isEmpty()) {
            continue;
        }
        if (std::optional<QImage> image = decode(*bytes)) {
            return image;
        }
    }
    // Contents without an encoded image (a picture this process put there).
    QImage image = pasteboard->image();
    if (image.isNull()) {
        return std::nullopt;
    }
    return image;
}

} // namespace ClipboardService
