#include "Platform/Appearance/NullSystemAppearance.h"

#include "Platform/Appearance/X11Compositor.h"

SystemColorScheme NullSystemAppearance::colorScheme() const {
    return SystemColorScheme::noPreference;
}

bool NullSystemAppearance::reduceMotion() const {
    return false;
}

bool NullSystemAppearance::reduceTransparency() const {
    return false;
}

bool NullSystemAppearance::hasCompositor() const {
    // A fact of the display, not something the desktop's settings say.
    return X11Compositor::windowsAreComposited();
}

bool NullSystemAppearance::canBlurBehindWindows() const {
    return false;
}

void NullSystemAppearance::blurBehind(QWidget*) {
}
