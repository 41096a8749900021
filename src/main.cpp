#include "CommandLine.h"
#include "Core/AppIdentity.h"
#include "Platform/Signals/TerminationSignals.h"
#include "ZeltoApp.h"

#include <QApplication>

#include <cstdio>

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
    // Read before the application exists: `zelto --help` needs no display.
    QStringList arguments;
    for (int index = 1; index < argc; ++index) {
        arguments << QString::fromLocal8Bit(argv[index]);
    }
    const CommandLine::Request request = CommandLine::parse(arguments);
    if (request.kind == CommandLine::Request::Kind::help) {
        std::fputs(request.text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (request.kind == CommandLine::Request::Kind::invalid) {
        std::fputs(request.text.toLocal8Bit().constData(), stderr);
        return 2;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(AppIdentity::applicationName));
    QApplication::setOrganizationName(QString::fromLatin1(AppIdentity::applicationName));
    QApplication::setDesktopFileName(QString::fromLatin1(AppIdentity::applicationId));
    // Zelto lives in the tray: closing its windows never ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    ZeltoApp zelto;
    switch (zelto.start(request.shortcut)) {
    case ZeltoApp::Start::running:
        TerminationSignals::quitApplicationOnTermination();
        break;
    case ZeltoApp::Start::handedOver:
        return 0;
    case ZeltoApp::Start::notHandedOver:
        std::fputs((zelto.error() + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
        return 1;
    }
    return app.exec();
}
