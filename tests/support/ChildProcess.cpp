#include "support/ChildProcess.h"

#include <QProcess>

void stopChild(QProcess& process) {
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.closeWriteChannel();
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}
