#include "Core/Accessibility/AccessibilityTrust.h"

#include "Platform/Input/KeyboardInjector.h"
#include "Platform/PlatformLayers.h"

namespace AccessibilityTrust {

bool isProcessTrusted() {
    return PlatformLayers::keyboard()->isAvailable();
}

bool appliesToThisDesktop() {
    return PlatformLayers::keyboard()->availability() !=
           KeyboardInjector::Availability::unsupported;
}

} // namespace AccessibilityTrust
