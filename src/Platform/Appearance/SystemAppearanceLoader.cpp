#include "Platform/Appearance/SystemAppearanceLoader.h"

#include "Platform/Appearance/DesktopAppearance.h"
#include "Platform/Appearance/NullSystemAppearance.h"

std::shared_ptr<SystemAppearance> createSystemAppearance() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        return std::make_shared<DesktopAppearance>(bus);
    }
    return std::make_shared<NullSystemAppearance>();
}
