#pragma once

#include "Platform/Appearance/SystemAppearance.h"

// A desktop that tells nothing: no colour-scheme preference, no
// accessibility wishes, no compositor.
class NullSystemAppearance final : public SystemAppearance {
    Q_OBJECT

public:
    using SystemAppearance::SystemAppearance;

    SystemColorScheme colorScheme() const override;
    bool reduceMotion() const override;
    bool reduceTransparency() const override;
    bool hasCompositor() const override;
    bool canBlurBehindWindows() const override;
    void blurBehind(QWidget* window) override;
};
