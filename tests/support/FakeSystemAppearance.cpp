#include "support/FakeSystemAppearance.h"

#include "Core/Theme/AppIconManager.h"
#include "Core/Theme/AppearanceManager.h"

#include <QTest>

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

void addScreenshotRows(std::initializer_list<const char*> states) {
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("dark");
    for (const char* state : states) {
        for (bool dark : {false, true}) {
            QTest::addRow("%s-%s", state, dark ? "dark" : "light")
                << QString::fromLatin1(state) << dark;
        }
    }
}

void applyScreenshotAppearance(bool dark) {
    AppearanceManager::apply(dark ? AppAppearanceMode::dark : AppAppearanceMode::light);
    AppIconManager::shared().select(dark ? EntranceIconStyle::dark : EntranceIconStyle::light);
}
