#pragma once

#include "Core/Error.h"

#include <QImage>
#include <QSize>

#include <optional>

namespace ClipboardService {

// The largest clipboard image that is read, in pixels (8000 x 8000, a
// 48-megapixel photo, an 8K screen). Qt's own decoding gives up at 128 MB of
// pixels, about 5800 x 5800, without a word; the recogniser reads far
// larger images line by line (7000 x 7000 in under a second). Beyond this
// bound the decoded picture alone would take more than 256 MB.
inline constexpr qint64 maximumImagePixels = 64'000'000;

// The clipboard holds an image larger than maximumImagePixels.
class ImageTooLargeError : public ZeltoError {
public:
    explicit ImageTooLargeError(QSize size);

    QSize size() const { return m_size; }

private:
    QSize m_size;
};

// The image on the clipboard at its full size, nullopt when it holds none.
// Throws ImageTooLargeError.
std::optional<QImage> readImage();

} // namespace ClipboardService
