#include <QApplication>

#include "Core/AppIdentity.h"
#include "Core/Theme/AppIconManager.h"
#include "Core/Theme/AppearanceManager.h"
#include "Platform/Appearance/SystemAppearanceLoader.h"
#include "Services/AppConfig.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(AppIdentity::applicationName));
    QApplication::setOrganizationName(QString::fromLatin1(AppIdentity::applicationName));
    QApplication::setDesktopFileName(QString::fromLatin1(AppIdentity::applicationId));
    // Zelto lives in the tray: closing its windows never ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    AppearanceManager::setSystemAppearance(createSystemAppearance());
    AppearanceManager::apply(AppConfig::appearanceMode());
    AppIconManager::shared().applySavedIcon();
    return app.exec();
}
