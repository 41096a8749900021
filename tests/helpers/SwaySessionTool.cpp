// A headless sway session (SwaySession) for trying things by hand or from a
// script: runs the command in it and exits with its status, or, without a
// command, prints the session's environment and stays until stdin closes.
//
//   zelto_test_sway [--scale S] [--size WxH] [--backends wlr,gtk|none] [--xwayland yes]
//                   [-- COMMAND ARG...]
#include "support/SwaySession.h"

#include "UntilInputCloses.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    SwaySession::Options options;
    QStringList command;
    while (!arguments.isEmpty()) {
        const QString argument = arguments.takeFirst();
        if (argument == QLatin1String("--")) {
            command = arguments;
            break;
        }
        const QString value = arguments.isEmpty() ? QString() : arguments.takeFirst();
        if (argument == QLatin1String("--scale")) {
            options.scale = value.toDouble();
        } else if (argument == QLatin1String("--size")) {
            const QStringList sides = value.split(QLatin1Char('x'));
            options.outputSize = QSize(sides.value(0).toInt(), sides.value(1).toInt());
        } else if (argument == QLatin1String("--xwayland")) {
            options.xwayland = value == QLatin1String("yes");
        } else if (argument == QLatin1String("--backends")) {
            options.portalBackends = value == QLatin1String("none")
                                         ? QStringList()
                                         : value.split(QLatin1Char(','), Qt::SkipEmptyParts);
        } else {
            std::fprintf(stderr,
                         "usage: zelto_test_sway [--scale S] [--size WxH] "
                         "[--backends wlr,gtk|none] [--xwayland yes] [-- COMMAND ARG...]\n");
            return 2;
        }
    }

    SwaySession session(options);
    if (!session.isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(session.error()));
        return 1;
    }
    if (!command.isEmpty()) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.setInputChannelMode(QProcess::ForwardedInputChannel);
        session.start(process, session.reachable(command.first()), command.mid(1));
        if (!process.waitForStarted()) {
            std::fprintf(stderr, "%s\n", qPrintable(process.errorString()));
            return 1;
        }
        QObject::connect(&process, &QProcess::finished, &app,
                         [&process] { QCoreApplication::exit(process.exitCode()); });
        return app.exec();
    }

    const QProcessEnvironment environment = session.environment();
    for (const QString& name : environment.keys()) {
        std::printf("%s=%s\n", qPrintable(name), qPrintable(environment.value(name)));
    }
    std::fflush(stdout);
    return runUntilInputCloses(app);
}
