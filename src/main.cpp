#include "Core/AppIdentity.h"
#include "ZeltoApp.h"

#include <QApplication>

#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int argc, char* argv[]) {
#ifdef __GLIBC__
    // Screen images of megabytes are made and dropped on many threads. By
    // default glibc raises its threshold for giving such blocks memory of
    // their own each time one is freed, and then every thread's heap keeps
    // one (3.5 MB per capture of 1280 x 720, for the first fifteen or so).
    // A fixed threshold hands them back to the system every time.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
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
