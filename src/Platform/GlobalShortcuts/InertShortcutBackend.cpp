#include "Platform/GlobalShortcuts/GlobalShortcutBackend.h"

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

std::shared_ptr<GlobalShortcutBackend> makeGlobalShortcutBackend() {
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb")) {
        if (auto backend = makeX11ShortcutBackend()) {
            return backend;
        }
    }
    if (platform.startsWith(QLatin1String("wayland"))) {
        return makePortalShortcutBackend();
    }
    return makeInertShortcutBackend();
}
