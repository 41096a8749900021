#include "Core/Clipboard/ClipboardService.h"

#include "Platform/Clipboard/Pasteboard.h"
#include "Platform/PlatformLayers.h"

namespace ClipboardService {

std::optional<QImage> readImage() {
    QImage image = PlatformLayers::pasteboard()->image();
    if (image.isNull()) {
        return std::nullopt;
    }
    return image;
}

} // namespace ClipboardService
