#include "Platform/Appearance/NullSystemAppearance.h"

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
    return false;
}

bool NullSystemAppearance::canBlurBehindWindows() const {
    return false;
}

void NullSystemAppearance::blurBehind(QWidget*) {
}
