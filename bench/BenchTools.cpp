#include "BenchTools.h"

#include "Platform/TextRecognition/TesseractRecognizer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <algorithm>

namespace BenchTools {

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
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    process.start(program, {path, QStringLiteral("-"), QStringLiteral("-l"), models,
                            QStringLiteral("--psm"), QStringLiteral("6")});
    process.waitForFinished(-1);
    ToolReading reading;
    reading.milliseconds = double(clock.nsecsElapsed()) / 1e6;
    reading.text = normalised(QString::fromUtf8(process.readAllStandardOutput()));
    return reading;
}

} // namespace BenchTools
