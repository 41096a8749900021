#include "Core/AppIdentity.h"
#include "ZeltoApp.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(AppIdentity::applicationName));
    QApplication::setOrganizationName(QString::fromLatin1(AppIdentity::applicationName));
    QApplication::setDesktopFileName(QString::fromLatin1(AppIdentity::applicationId));
    // Zelto lives in the tray: closing its windows never ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    ZeltoApp zelto;
    if (!zelto.start()) {
        return 0; // the running instance was asked to reopen
    }
    return app.exec();
}
