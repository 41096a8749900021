#include <QApplication>

#include "Core/AppIdentity.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(AppIdentity::applicationName));
    QApplication::setOrganizationName(QString::fromLatin1(AppIdentity::applicationName));
    QApplication::setDesktopFileName(QString::fromLatin1(AppIdentity::applicationId));
    // Zelto lives in the tray: closing its windows never ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    return app.exec();
}
