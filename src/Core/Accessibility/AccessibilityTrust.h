#pragma once

// Whether this process may drive other applications with synthetic key
// strokes (the replace translation's paste). On X11 that is whether the
// server offers XTest; there is no permission to ask the user for.
namespace AccessibilityTrust {

bool isProcessTrusted();
// False where no application may send keys to another whatever it is
// granted (Wayland): there is no permission to speak of there.
bool appliesToThisDesktop();

} // namespace AccessibilityTrust
