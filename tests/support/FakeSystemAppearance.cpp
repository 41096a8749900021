#include "support/FakeSystemAppearance.h"

#include "Core/Theme/AppearanceManager.h"

void FakeSystemAppearance::blurBehind(QWidget* window) {
    if (m_blur) {
        blurredWindows.append(window);
    }
}

void FakeSystemAppearance::setColorScheme(SystemColorScheme scheme) {
    m_colorScheme = scheme;
    emit changed();
}

void FakeSystemAppearance::setReduceMotion(bool on) {
    m_reduceMotion = on;
    emit changed();
}

void FakeSystemAppearance::setReduceTransparency(bool on) {
    m_reduceTransparency = on;
    emit changed();
}

void FakeSystemAppearance::setCompositor(bool running, bool canBlur) {
    m_compositor = running;
    m_blur = running && canBlur;
    emit changed();
}

ScopedFakeAppearance::ScopedFakeAppearance()
    : m_fake(std::make_shared<FakeSystemAppearance>()) {
    AppearanceManager::setSystemAppearance(m_fake);
    AppearanceManager::apply(AppAppearanceMode::system);
}

ScopedFakeAppearance::~ScopedFakeAppearance() {
    AppearanceManager::setSystemAppearance(nullptr);
    AppearanceManager::apply(AppAppearanceMode::system);
}
