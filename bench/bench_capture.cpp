// Mouse-up to clipboard through the real application: the zelto binary on
// the X server of DISPLAY (scripts/test-env.sh starts one, 1280 × 800), a
// window showing known text, the silent recognition shortcut pressed and
// the region dragged through XTest, the clock stopped when the recognised
// text is on the clipboard. The same pixels, saved as a PNG, go through the
// tesseract command-line tool (its time includes loading its models), one
// measurement after the other so that the machine's load falls on both.
//
// Regions: one English line, one Chinese line and the dense 1280 × 720
// block of English and Simplified Chinese. Also the application's resident
// memory when idle with its models loaded and across many captures.
//
// Not a Google Benchmark and not a test: run it on demand, e.g.
//   scripts/test-env.sh build-bench/bench/bench_capture --passes 5
// Options:
//   --passes N         application starts per binary (default 3); each pass
//                      captures every region once after a warm-up capture
//                      of each (a dense block may have the application load
//                      more of its models)
//   --memory N         after the passes, N dense captures in one run of
//                      each binary, with its resident memory after each and
//                      the time of the first (the application fresh) and of
//                      the rest
//   --rest S           after those captures, S seconds without any, then
//                      the resident memory again (the recogniser lets go of
//                      what dense captures loaded after a minute), and the
//                      time of one more dense capture
//   --binary PATH      a zelto binary; repeat to compare several, whose
//                      passes then alternate (default: this build's)
#include "BenchTools.h"
#include "support/RenderedText.h"
#include "support/XTestClient.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

namespace {

constexpr uint32_t keyO = 'o';
const QString fiveLanguages = QStringLiteral("chi_sim+chi_tra+eng+jpn+kor");

struct Region {
    QString name;
    QImage image;
    QString text;
    QPoint origin;
};

QList<Region> regions() {
    const RenderedText::Sample& english = RenderedText::samples().at(0);
    const RenderedText::Sample& chinese = RenderedText::samples().at(1);
    const RenderedText::Page englishLine =
        RenderedText::render({english.lines.at(0)}, english.family, 28, false);
    const RenderedText::Page chineseLine =
        RenderedText::render({chinese.lines.at(1)}, chinese.family, 28, false);
    return {
        {QStringLiteral("English line"), englishLine.image, english.lines.at(0), QPoint(120, 160)},
        {QStringLiteral("Chinese line"), chineseLine.image, chinese.lines.at(1), QPoint(120, 160)},
        {QStringLiteral("dense block"), RenderedText::renderDense(false).image,
         RenderedText::denseLines(false).join(QLatin1Char('\n')), QPoint(0, 40)},
    };
}

// The resident memory by kind (anonymous, file, shared), from smaps_rollup.
QString residentKinds(qint64 pid) {
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList kinds;
    for (const QByteArray& row : rollup.readAll().split('\n')) {
        for (const char* kind : {"Rss:", "Anonymous:", "Shared_Clean:", "Private_Clean:"}) {
            if (row.startsWith(kind)) {
                kinds.append(
                    QStringLiteral("%1 %2")
                        .arg(QString::fromLatin1(kind))
                        .arg(row.mid(int(qstrlen(kind))).trimmed().split(' ').first().toDouble() /
                                 1024.0,
                             0, 'f', 1));
            }
        }
    }
    return kinds.join(QStringLiteral(", "));
}

class Application {
public:
    explicit Application(const QString& binary)
        : m_binary(binary) {
        QDir().mkpath(m_home.filePath(QStringLiteral("config/Zelto")));
        QSettings preferences(m_home.filePath(QStringLiteral("config/Zelto/Zelto.conf")),
                              QSettings::IniFormat);
        preferences.setValue(QStringLiteral("zelto.didDismissWelcome"), true);
        // The silent capture: no result panel comes up over the next region.
        preferences.setValue(QStringLiteral("GlobalShortcuts/zelto.silentCaptureOCR"),
                             QStringLiteral("Meta+Shift+O"));
        preferences.sync();
    }

    ~Application() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }

    // Starts it and waits until it holds the shortcut and its resident
    // memory has settled (the models are loaded).
    bool start(XTestClient& keys) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), m_home.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(m_binary, {});
        if (!m_process.waitForStarted(10000)) {
            return false;
        }
        const uint16_t mods = XTestClient::mod4Mask | XTestClient::shiftMask;
        QElapsedTimer waited;
        waited.start();
        while (keys.grabKey(keyO, mods)) {
            keys.ungrabKey(keyO, mods);
            if (waited.elapsed() > 20000) {
                return false;
            }
            QTest::qWait(50);
        }
        double last = 0;
        int steady = 0;
        while (steady < 10 && waited.elapsed() < 30000) {
            QTest::qWait(100);
            const double now = BenchTools::residentMegabytes(m_process.processId());
            steady = std::abs(now - last) < 0.5 ? steady + 1 : 0;
            last = now;
        }
        return true;
    }

    qint64 processId() const { return m_process.processId(); }
    double residentMegabytes() const {
        return BenchTools::residentMegabytes(m_process.processId());
    }
    QString residentKinds() const { return ::residentKinds(m_process.processId()); }

private:
    QString m_binary;
    QTemporaryDir m_home;
    QProcess m_process;
};

class Bench {
public:
    Bench() {
        m_window.setWindowFlags(Qt::FramelessWindowHint);
        m_window.setStyleSheet(QStringLiteral("QLabel { background: white; }"));
    }

    bool ready() const { return m_keys.isOpen(); }
    XTestClient& keys() { return m_keys; }

    void show(const Region& region) {
        m_window.setPixmap(QPixmap::fromImage(region.image));
        m_window.setGeometry(QRect(region.origin, region.image.size()));
        m_window.show();
        m_window.raise();
        (void)QTest::qWaitForWindowExposed(&m_window);
        QTest::qWait(200);
    }

    // The screen's pixels under the region, as the application captures them.
    QImage screenPixels(const Region& region) {
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, region.origin.x(), region.origin.y(), region.image.width(),
                         region.image.height())
            .toImage();
    }

    // Mouse-up to the recognised text on the clipboard: the time, and the
    // processor time the application (pid) spent meanwhile; nullopt when
    // nothing arrived.
    struct Capture {
        double milliseconds = 0;
        double cpuSeconds = 0;
    };
    std::optional<Capture> capture(const Region& region, qint64 pid, QString* text) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        const QString sentinel = QStringLiteral("before capture %1").arg(++m_captures);
        clipboard->setText(sentinel);
        QTest::qWait(100);
        m_keys.tap({XTestClient::superL, XTestClient::shiftL, keyO});
        // The dimming overlays come up on every screen.
        QTest::qWait(900);
        const QRect rect(region.origin, region.image.size());
        m_keys.movePointer(rect.left(), rect.top());
        QTest::qWait(100);
        m_keys.pressButton();
        for (int step = 1; step <= 10; ++step) {
            m_keys.movePointer(rect.left() + (rect.width() - 1) * step / 10,
                               rect.top() + (rect.height() - 1) * step / 10);
            QTest::qWait(20);
        }
        QElapsedTimer clock;
        const double cpuBefore = BenchTools::cpuSeconds(pid);
        m_keys.releaseButton();
        clock.start();
        std::optional<Capture> elapsed;
        QEventLoop loop;
        const auto check = [&] {
            const QString now = clipboard->text();
            if (!now.isEmpty() && now != sentinel) {
                elapsed = Capture{double(clock.nsecsElapsed()) / 1e6,
                                  BenchTools::cpuSeconds(pid) - cpuBefore};
                *text = now;
                loop.quit();
            }
        };
        const QMetaObject::Connection changed =
            QObject::connect(clipboard, &QClipboard::dataChanged, &loop, check);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        QObject::disconnect(changed);
        QTest::qWait(300);
        return elapsed;
    }

private:
    XTestClient m_keys;
    QLabel m_window;
    int m_captures = 0;
};

// A binary as the report names it: the folder its build folder is in and
// the build folder (two builds are usually both called build).
QString label(const QString& binary) {
    const QDir build = QFileInfo(binary).dir();
    return QFileInfo(build.absolutePath()).dir().dirName() + QLatin1Char('/') + build.dirName();
}

struct Series {
    std::vector<double> milliseconds;
    std::vector<double> cpuSeconds;
    double cer = 0;
    int failures = 0;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int passes = 3;
    int memoryCaptures = 0;
    int restSeconds = 0;
    QStringList binaries;
    const QStringList arguments = app.arguments();
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--passes")) {
            passes = arguments[++i].toInt();
        } else if (arguments[i] == QLatin1String("--memory")) {
            memoryCaptures = arguments[++i].toInt();
        } else if (arguments[i] == QLatin1String("--rest")) {
            restSeconds = arguments[++i].toInt();
        } else if (arguments[i] == QLatin1String("--binary")) {
            binaries.append(arguments[++i]);
        }
    }
    if (binaries.isEmpty()) {
        binaries.append(QStringLiteral(ZELTO_BINARY_PATH));
    }
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    Bench bench;
    if (!bench.ready() || tool.isEmpty()) {
        std::fprintf(stderr, "needs an X server with XTest and the tesseract tool\n");
        return 1;
    }
    const QList<Region> all = regions();
    const QStringList toolLanguages{QStringLiteral("eng"), QStringLiteral("chi_sim"),
                                    QStringLiteral("chi_tra"), fiveLanguages};
    QTemporaryDir crops;

    // binary → region → series; region → tool language → series.
    std::map<QString, std::map<QString, Series>> ours;
    std::map<QString, std::map<QString, Series>> theirs;
    std::map<QString, std::vector<double>> idle;
    std::map<QString, std::vector<double>> afterCaptures;
    for (int pass = 0; pass < passes; ++pass) {
        for (const QString& binary : binaries) {
            Application zelto(binary);
            if (!zelto.start(bench.keys())) {
                std::fprintf(stderr, "%s did not start\n", qPrintable(binary));
                return 1;
            }
            idle[binary].push_back(zelto.residentMegabytes());
            QString text;
            for (const Region& region : all) {
                bench.show(region);
                bench.capture(region, zelto.processId(), &text);
            }
            for (const Region& region : all) {
                bench.show(region);
                Series& series = ours[binary][region.name];
                const auto captured = bench.capture(region, zelto.processId(), &text);
                if (!captured) {
                    ++series.failures;
                    continue;
                }
                series.milliseconds.push_back(captured->milliseconds);
                series.cpuSeconds.push_back(captured->cpuSeconds);
                series.cer = std::max(series.cer, RenderedText::characterErrorRate(
                                                      region.text, BenchTools::normalised(text)));
                if (binary == binaries.front()) {
                    const QString path = crops.filePath(region.name + QStringLiteral(".png"));
                    bench.screenPixels(region).save(path);
                    for (const QString& language : toolLanguages) {
                        const BenchTools::ToolReading read =
                            BenchTools::runTool(tool, path, language);
                        Series& toolSeries = theirs[region.name][language];
                        toolSeries.milliseconds.push_back(read.milliseconds);
                        toolSeries.cpuSeconds.push_back(read.cpuSeconds);
                        toolSeries.cer =
                            std::max(toolSeries.cer,
                                     RenderedText::characterErrorRate(region.text, read.text));
                    }
                }
            }
            afterCaptures[binary].push_back(zelto.residentMegabytes());
        }
    }

    std::printf("mouse-up -> clipboard, medians of %d passes (ms; CER the worst of them)\n",
                passes);
    for (const Region& region : all) {
        std::printf("\n%s (%d x %d)\n", qPrintable(region.name), region.image.width(),
                    region.image.height());
        QString best;
        for (const QString& language : toolLanguages) {
            const Series& series = theirs[region.name][language];
            std::printf("  tool %-28s %8.0f ms  CPU %6.2f s  CER %.4f\n", qPrintable(language),
                        BenchTools::median(series.milliseconds),
                        BenchTools::median(series.cpuSeconds), series.cer);
            if (language == fiveLanguages) {
                continue;
            }
            const Series* current = best.isEmpty() ? nullptr : &theirs[region.name][best];
            if (!current || series.cer < current->cer - 1e-9 ||
                (series.cer < current->cer + 1e-9 &&
                 BenchTools::median(series.milliseconds) <
                     BenchTools::median(current->milliseconds))) {
                best = language;
            }
        }
        const double bestTime = BenchTools::median(theirs[region.name][best].milliseconds);
        for (const QString& binary : binaries) {
            const Series& series = ours[binary][region.name];
            std::printf("  app  %-28s %8.0f ms  CPU %6.2f s  CER %.4f  app/tool(%s) %.2f%s\n",
                        qPrintable(label(binary)), BenchTools::median(series.milliseconds),
                        BenchTools::median(series.cpuSeconds), series.cer, qPrintable(best),
                        BenchTools::median(series.milliseconds) / bestTime,
                        series.failures
                            ? qPrintable(QStringLiteral("  (%1 without text)").arg(series.failures))
                            : "");
        }
    }
    std::printf("\nresident memory (MB, medians)\n");
    for (const QString& binary : binaries) {
        std::printf("  %-34s idle %6.1f  after a pass %6.1f\n", qPrintable(label(binary)),
                    BenchTools::median(idle[binary]), BenchTools::median(afterCaptures[binary]));
    }

    if (memoryCaptures > 0) {
        for (const QString& binary : binaries) {
            Application zelto(binary);
            if (!zelto.start(bench.keys())) {
                return 1;
            }
            const Region& dense = all.back();
            bench.show(dense);
            const double idleAtStart = zelto.residentMegabytes();
            std::printf("\n%s: resident memory across %d dense captures (MB)\n  idle %.1f (%s)\n ",
                        qPrintable(binary), memoryCaptures, idleAtStart,
                        qPrintable(zelto.residentKinds()));
            std::vector<double> afterEach;
            QString text;
            Series first;
            Series rest;
            for (int round = 1; round <= memoryCaptures; ++round) {
                if (const auto captured = bench.capture(dense, zelto.processId(), &text)) {
                    Series& series = round == 1 ? first : rest;
                    series.milliseconds.push_back(captured->milliseconds);
                    series.cpuSeconds.push_back(captured->cpuSeconds);
                }
                afterEach.push_back(zelto.residentMegabytes());
                std::printf(" %.1f", afterEach.back());
                std::fflush(stdout);
            }
            std::printf("\n  at the end: %s\n", qPrintable(zelto.residentKinds()));
            if (afterEach.size() >= 5) {
                std::printf("  from the 5th capture to the last: %+.1f MB\n",
                            afterEach.back() - afterEach[4]);
            }
            if (restSeconds > 0) {
                QTest::qWait(restSeconds * 1000);
                std::printf("  after %d s of rest: %.1f MB (%+.1f against idle at the start; %s)\n",
                            restSeconds, zelto.residentMegabytes(),
                            zelto.residentMegabytes() - idleAtStart,
                            qPrintable(zelto.residentKinds()));
                // What the rest let go of is loaded again by this one.
                if (const auto captured = bench.capture(dense, zelto.processId(), &text)) {
                    std::printf("  the next capture: %.0f ms (CPU %.2f s), then %.1f MB\n",
                                captured->milliseconds, captured->cpuSeconds,
                                zelto.residentMegabytes());
                }
            }
            std::printf("  mouse-up -> clipboard: first %.0f ms (CPU %.2f s), median of the rest "
                        "%.0f ms (CPU %.2f s)\n",
                        BenchTools::median(first.milliseconds),
                        BenchTools::median(first.cpuSeconds), BenchTools::median(rest.milliseconds),
                        BenchTools::median(rest.cpuSeconds));
        }
    }
    return 0;
}
