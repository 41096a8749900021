#pragma once

// Whether this process may drive other applications with synthetic key
// strokes. On X11 that is whether the server offers XTest; there is no
// permission to ask the user for.
namespace AccessibilityTrust {

bool isProcessTrusted();

} // namespace AccessibilityTrust
