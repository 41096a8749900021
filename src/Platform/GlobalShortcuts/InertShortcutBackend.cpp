#include "Platform/GlobalShortcuts/GlobalShortcutBackend.h"

#include "Platform/PlatformLayers.h"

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
    const PlatformLayers::Session session = PlatformLayers::currentSession();
    switch (globalShortcutLayer(session.qtPlatform, session.wayland)) {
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
