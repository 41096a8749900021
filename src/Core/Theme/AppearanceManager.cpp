#include "Core/Theme/AppearanceManager.h"

#include "Platform/Appearance/NullSystemAppearance.h"
#include "Platform/Appearance/SystemAppearance.h"

#include <QApplication>

namespace {

struct State {
    std::shared_ptr<SystemAppearance> source = std::make_shared<NullSystemAppearance>();
    QMetaObject::Connection sourceConnection;
    AppAppearanceMode mode = AppAppearanceMode::system;
    Theme::Appearance installed = Theme::Appearance::light;
    bool reduceMotion = false;
    bool reduceTransparency = false;
    AppearanceNotifier notifier;
};

State& state() {
    static State instance;
    return instance;
}

Theme::Appearance resolve(const State& s) {
    switch (s.mode) {
    case AppAppearanceMode::light:
        return Theme::Appearance::light;
    case AppAppearanceMode::dark:
        return Theme::Appearance::dark;
    case AppAppearanceMode::system:
        break;
    }
    return s.source->colorScheme() == SystemColorScheme::dark ? Theme::Appearance::dark
                                                              : Theme::Appearance::light;
}

void installPalette(State& s) {
    s.installed = resolve(s);
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        QApplication::setPalette(Theme::palette(s.installed));
    }
}

void sourceChanged() {
    State& s = state();
    const Theme::Appearance before = s.installed;
    installPalette(s);
    if (s.installed != before) {
        emit s.notifier.appearanceChanged();
    }
    const bool motion = s.source->reduceMotion();
    const bool transparency = s.source->reduceTransparency();
    if (motion != s.reduceMotion || transparency != s.reduceTransparency) {
        s.reduceMotion = motion;
        s.reduceTransparency = transparency;
        emit s.notifier.accessibilityChanged();
    }
}

// The source may hold a bus connection, which must go before the
// application does.
void releaseSource() {
    State& s = state();
    QObject::disconnect(s.sourceConnection);
    s.source = std::make_shared<NullSystemAppearance>();
}

} // namespace

namespace AppearanceManager {

void apply(AppAppearanceMode mode) {
    State& s = state();
    s.mode = mode;
    installPalette(s);
    emit s.notifier.appearanceChanged();
}

AppAppearanceMode appliedMode() {
    return state().mode;
}

Theme::Appearance effectiveAppearance() {
    return resolve(state());
}

void setSystemAppearance(std::shared_ptr<SystemAppearance> source) {
    State& s = state();
    QObject::disconnect(s.sourceConnection);
    s.source = source ? std::move(source) : std::make_shared<NullSystemAppearance>();
    s.sourceConnection =
        QObject::connect(s.source.get(), &SystemAppearance::changed, &s.notifier, &sourceChanged);
    static bool releaseRegistered = false;
    if (!releaseRegistered && QCoreApplication::instance() != nullptr) {
        qAddPostRoutine(&releaseSource);
        releaseRegistered = true;
    }
    sourceChanged();
}

SystemAppearance& systemAppearance() {
    return *state().source;
}

AppearanceNotifier& notifier() {
    return state().notifier;
}

} // namespace AppearanceManager
