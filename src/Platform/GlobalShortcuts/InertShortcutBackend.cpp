#include "Platform/GlobalShortcuts/GlobalShortcutBackend.h"

#include "Platform/Environment/Environment.h"

#include <QGuiApplication>

namespace {

class InertShortcutBackend final : public GlobalShortcutBackend {
public:
    bool isAvailable() const override { return false; }
    void bind(const QString&, const KeyboardShortcut&) override {}
    void unbind(const QString&) override {}
    State state(const QString&) const override { return State::unbound; }
};

} // namespace

std::shared_ptr<GlobalShortcutBackend> makeInertShortcutBackend() {
    return std::make_shared<InertShortcutBackend>();
}

GlobalShortcutLayer globalShortcutLayer(const QString& platformName, bool waylandSession) {
    if (waylandSession || platformName.startsWith(QLatin1String("wayland"))) {
        return GlobalShortcutLayer::portal;
    }
    if (platformName == QLatin1String("xcb")) {
        return GlobalShortcutLayer::x11;
    }
    return GlobalShortcutLayer::inert;
}

std::shared_ptr<GlobalShortcutBackend> makeGlobalShortcutBackend() {
    const bool waylandSession =
        !Environment::value(QStringLiteral("WAYLAND_DISPLAY")).value_or(QString()).isEmpty() ||
        Environment::value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1String("wayland");
    switch (globalShortcutLayer(QGuiApplication::platformName(), waylandSession)) {
    case GlobalShortcutLayer::x11:
        if (auto backend = makeX11ShortcutBackend()) {
            return backend;
        }
        break;
    case GlobalShortcutLayer::portal:
        return makePortalShortcutBackend();
    case GlobalShortcutLayer::inert:
        break;
    }
    return makeInertShortcutBackend();
}
