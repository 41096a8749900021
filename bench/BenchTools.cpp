#include "BenchTools.h"

#include "Platform/TextRecognition/TesseractRecognizer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <algorithm>

#include <sys/resource.h>
#include <unistd.h>

namespace BenchTools {

bool waitFor(const std::function<bool()>& condition, qint64 giveUpMilliseconds) {
    QElapsedTimer guard;
    guard.start();
    QTimer wake;
    wake.start(5);
    while (!condition()) {
        if (guard.elapsed() > giveUpMilliseconds) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double residentMegabytes(qint64 pid) {
    QFile status(pid ? QStringLiteral("/proc/%1/status").arg(pid)
                     : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& row : status.readAll().split('\n')) {
        if (row.startsWith("VmRSS:")) {
            return row.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return 0;
}

double cpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // The command name, in parentheses, may hold spaces: the fields count
    // from its end. utime and stime are the 14th and 15th.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) {
        return 0;
    }
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

QString normalised(const QString& text) {
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty()) {
            lines.append(TesseractText::joinCJK(line.trimmed()));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

ToolReading runTool(const QString& program, const QString& path, const QString& models) {
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    process.start(program, {path, QStringLiteral("-"), QStringLiteral("-l"), models,
                            QStringLiteral("--psm"), QStringLiteral("6")});
    process.waitForFinished(-1);
    ToolReading reading;
    reading.milliseconds = double(clock.nsecsElapsed()) / 1e6;
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    const auto seconds = [](const rusage& usage) {
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    reading.cpuSeconds = seconds(after) - seconds(before);
    reading.text = normalised(QString::fromUtf8(process.readAllStandardOutput()));
    return reading;
}

} // namespace BenchTools
