#include "Core/Accessibility/AccessibilityTrust.h"

#include "Platform/Input/KeyboardInjector.h"
#include "Platform/PlatformLayers.h"

namespace AccessibilityTrust {

bool isProcessTrusted() {
    return PlatformLayers::keyboard()->isAvailable();
}

} // namespace AccessibilityTrust
