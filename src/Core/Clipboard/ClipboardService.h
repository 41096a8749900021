#pragma once

#include <QImage>

#include <optional>

namespace ClipboardService {

// The image on the clipboard at its full size, nullopt when it holds none.
std::optional<QImage> readImage();

} // namespace ClipboardService
