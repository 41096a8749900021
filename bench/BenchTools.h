#pragma once

#include <QString>

#include <functional>
#include <vector>

// What the benchmarks share.
namespace BenchTools {

// Runs the event loop until the condition holds, sleeping while nothing
// happens (a busy wait would count as the measured code's CPU time); false
// when it still does not hold after giveUpMilliseconds.
bool waitFor(const std::function<bool()>& condition, qint64 giveUpMilliseconds);

// The middle value (the mean of the two middle ones for an even count); 0
// for none.
double median(std::vector<double> values);

// A process's resident memory in MiB; this process's for 0.
double residentMegabytes(qint64 pid = 0);

// The processor time a process has spent so far, user and system, in
// seconds.
double cpuSeconds(qint64 pid);

// Recognised text as it is compared: blank lines dropped, every line
// trimmed and the spaces between Chinese characters joined (the
// command-line tool leaves both).
QString normalised(const QString& text);

// The tesseract command-line tool on an image file with the models, in the
// mode a framed region calls for (--psm 6). Its time, wall clock, includes
// loading the models; so does its processor time.
struct ToolReading {
    QString text; // normalised
    double milliseconds = 0;
    double cpuSeconds = 0;
};
ToolReading runTool(const QString& program, const QString& path, const QString& models);

} // namespace BenchTools
