#pragma once

#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>

// Runs the helper's event loop until its standard input closes: the test
// that started it ends it so, and a test that dies takes it along.
inline int runUntilInputCloses(QCoreApplication& app) {
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char buffer[256];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    return app.exec();
}
