// The real application on an X server of its own: a capture-translate whose
// answer a loopback service writes as fast as it can. While the answer
// streams, this program reads the clipboard (the application owns it: it
// holds the recognised text), so a read waits for as long as the
// application handles nothing, and it compares screenshots to see how
// often the screen changes.
//
// Figures per run:
// - lastByteToRecord: from the service's last byte to the history record
//   holding the whole answer;
// - longestClipboardWait, clipboardFailures: the longest read, and reads
//   that gave up (Qt waits 5 s);
// - screenChanges, longestStillScreen: screenshots that differed from the
//   one before while the answer streamed, and the longest time the screen
//   stayed the same meanwhile;
// - lastByteToSettled: until the screen stopped changing.
//
// BM_CaptureTranslatePaced streams at a real service's pace instead (20
// fragments a second, one paragraph without a line break) and reads the
// application's CPU time from /proc every 10 s: the share of a core in each
// window, first, last, highest and median.
//
// ZELTO_BENCH_APP names another zelto binary (an older build, to compare
// one with the other in one run); otherwise the one built with this.
#include "support/PrivateXServer.h"
#include "support/XTestClient.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

const QString shownText = QStringLiteral("Meeting moved to Friday afternoon");
constexpr uint32_t keyT = 't';

qint64 steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Chat-completions events of about the given size, written back to back, or
// one every interval.
class BurstServer {
public:
    BurstServer(int count, int bytes, bool chinese, int intervalMilliseconds = 0) {
        const std::string latin = "streamed words of an answer, ";
        const std::string han = "这是一段流式返回的译文内容，"; // three bytes a character
        for (int i = 0; i < count; ++i) {
            std::string text;
            if (chinese) {
                for (int c = 0; c < bytes / 3; ++c) {
                    const size_t at = static_cast<size_t>((i + c) % 14) * 3;
                    text += han.substr(at, 3);
                }
            } else {
                for (int c = 0; c < bytes; ++c) {
                    text += latin[static_cast<size_t>(i + c) % latin.size()];
                }
            }
            m_expected += QString::fromStdString(text);
            m_eventList.push_back(R"(data: {"id":"chatcmpl-1","object":"chat.completion.chunk",)"
                                  R"("choices":[{"index":0,"delta":{"content":")" +
                                  text + "\"},\"finish_reason\":null}]}\n\n");
            m_events += m_eventList.back();
        }
        m_events += "data: [DONE]\n\n";
        m_server.Post(".*", [this, intervalMilliseconds](const httplib::Request&,
                                                         httplib::Response& response) {
            m_firstByte = steadyNanoseconds();
            if (intervalMilliseconds > 0) {
                response.set_chunked_content_provider(
                    "text/event-stream",
                    [this, intervalMilliseconds](size_t, httplib::DataSink& sink) {
                        if (m_sent == m_eventList.size()) {
                            m_lastByte = steadyNanoseconds();
                            sink.write("data: [DONE]\n\n", 14);
                            sink.done();
                            return true;
                        }
                        const auto due = std::chrono::steady_clock::time_point(
                            std::chrono::nanoseconds(m_firstByte) +
                            std::chrono::milliseconds(intervalMilliseconds) *
                                static_cast<int64_t>(m_sent));
                        std::this_thread::sleep_until(due);
                        const std::string& event = m_eventList.at(m_sent++);
                        return sink.write(event.data(), event.size());
                    });
                return;
            }
            response.set_chunked_content_provider(
                "text/event-stream", [this](size_t offset, httplib::DataSink& sink) {
                    constexpr size_t piece = 4096;
                    if (offset >= m_events.size()) {
                        m_lastByte = steadyNanoseconds();
                        sink.done();
                        return true;
                    }
                    const size_t size = std::min(piece, m_events.size() - offset);
                    return sink.write(m_events.data() + offset, size);
                });
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~BurstServer() {
        m_server.stop();
        m_thread.join();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/v1").arg(m_port); }
    const QString& expected() const { return m_expected; }
    qint64 firstByte() const { return m_firstByte; }
    qint64 lastByte() const { return m_lastByte; }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::string m_events;
    std::vector<std::string> m_eventList;
    size_t m_sent = 0;
    QString m_expected;
    std::atomic<qint64> m_firstByte{0};
    std::atomic<qint64> m_lastByte{0};
};

QString appPath() {
    const QByteArray other = qgetenv("ZELTO_BENCH_APP");
    return other.isEmpty() ? QStringLiteral(ZELTO_BINARY_PATH) : QString::fromLocal8Bit(other);
}

QString historyResult(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QJsonArray history = QJsonDocument::fromJson(file.readAll()).array();
    return history.isEmpty()
               ? QString()
               : history.first().toObject().value(QStringLiteral("resultText")).toString();
}

void drag(XTestClient& keys, const QRect& rect) {
    keys.movePointer(rect.left(), rect.top());
    QTest::qWait(150);
    keys.pressButton();
    for (int step = 1; step <= 10; ++step) {
        keys.movePointer(rect.left() + rect.width() * step / 10,
                         rect.top() + rect.height() * step / 10);
        QTest::qWait(30);
    }
    keys.releaseButton();
}

// The application's user and system CPU time so far, in seconds.
double processCpuSeconds(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray stat = file.readAll();
    // The fields after the command's closing parenthesis, from the state on.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) {
        return -1;
    }
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / ticks;
}

// A running zelto that has started a capture-translate of the page's text
// against the server; empty (and the state skipped) when it could not.
struct RunningCapture {
    QTemporaryDir home;
    QString history;
    std::unique_ptr<QLabel> page;
    std::unique_ptr<QProcess> zelto;

    bool start(benchmark::State& state, const BurstServer& server);
    void stop() {
        if (!zelto) {
            return;
        }
        zelto->terminate();
        if (!zelto->waitForFinished(5000)) {
            zelto->kill();
            zelto->waitForFinished(5000);
        }
    }
    ~RunningCapture() { stop(); }
};

bool RunningCapture::start(benchmark::State& state, const BurstServer& server) {
    QDir().mkpath(home.filePath(QStringLiteral("config/Zelto")));
    {
        QSettings preferences(home.filePath(QStringLiteral("config/Zelto/Zelto.conf")),
                              QSettings::IniFormat);
        preferences.setValue(QStringLiteral("zelto.didDismissWelcome"), true);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("ZELTO_BASE_URL"), server.url());
    env.insert(QStringLiteral("ZELTO_API_KEY"), QStringLiteral("sk-bench"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    history = home.filePath(QStringLiteral("state/Zelto/history.json"));

    page = std::make_unique<QLabel>(shownText);
    page->setWindowFlags(Qt::FramelessWindowHint);
    QFont font = page->font();
    font.setPixelSize(30);
    page->setFont(font);
    page->setStyleSheet(QStringLiteral("QLabel { background: white; color: black; }"));
    page->setAlignment(Qt::AlignCenter);
    page->setGeometry(40, 60, 760, 120);
    page->show();
    if (!QTest::qWaitForWindowExposed(page.get())) {
        state.SkipWithError("the page with the text did not show");
        return false;
    }

    zelto = std::make_unique<QProcess>();
    zelto->setProcessEnvironment(env);
    zelto->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    zelto->start(appPath(), {});
    XTestClient keys;
    const auto holdsShortcut = [&keys] {
        const uint16_t mods = XTestClient::mod4Mask | XTestClient::shiftMask;
        if (keys.grabKey(keyT, mods)) {
            keys.ungrabKey(keyT, mods);
            return false;
        }
        return true;
    };
    if (!zelto->waitForStarted(10000) || !QTest::qWaitFor(holdsShortcut, 20000)) {
        state.SkipWithError("zelto did not start");
        return false;
    }
    keys.tap({XTestClient::superL, XTestClient::shiftL, keyT});
    QTest::qWait(1500);
    drag(keys, QRect(30, 50, 780, 140));
    if (!QTest::qWaitFor([&] { return server.firstByte() != 0; }, 60000)) {
        state.SkipWithError("no translation request arrived");
        return false;
    }
    page->hide();
    return true;
}

// Args: fragments, bytes a fragment, Chinese (1) or ASCII (0).
void BM_CaptureTranslateBurst(benchmark::State& state) {
    for (auto _ : state) {
        BurstServer server(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                           state.range(2) != 0);
        RunningCapture app;
        if (!app.start(state, server)) {
            break;
        }
        const QString& history = app.history;

        // Sample until the record holds the whole answer, then until the
        // screen has been still for two seconds.
        QScreen* screen = QGuiApplication::primaryScreen();
        QImage previous = screen->grabWindow(0).toImage();
        qint64 lastChange = steadyNanoseconds();
        qint64 longestStill = 0;
        qint64 stillSince = lastChange;
        int changes = 0;
        qint64 longestRead = 0;
        int failures = 0;
        qint64 recorded = 0;
        QElapsedTimer guard;
        guard.start();
        while (guard.elapsed() < 600000) {
            const qint64 before = steadyNanoseconds();
            const QString clip = QGuiApplication::clipboard()->text();
            const qint64 after = steadyNanoseconds();
            longestRead = std::max(longestRead, after - before);
            if (clip.isEmpty()) {
                ++failures;
            }
            const QImage shot = screen->grabWindow(0).toImage();
            const qint64 now = steadyNanoseconds();
            if (shot != previous) {
                if (recorded == 0) {
                    ++changes;
                    longestStill = std::max(longestStill, now - stillSince);
                    stillSince = now;
                }
                lastChange = now;
                previous = shot;
            }
            if (recorded == 0 && historyResult(history) == server.expected()) {
                recorded = now;
                longestStill = std::max(longestStill, now - stillSince);
            }
            if (recorded != 0 && now - lastChange > 2'000'000'000) {
                break;
            }
            QTest::qWait(20);
        }
        app.stop();
        if (recorded == 0) {
            state.SkipWithError("the history never held the whole answer");
            break;
        }
        const auto ms = [](qint64 nanoseconds) {
            return static_cast<double>(nanoseconds) / 1e6;
        };
        state.SetIterationTime(static_cast<double>(recorded - server.lastByte()) / 1e9);
        state.counters["streamServed_ms"] = ms(server.lastByte() - server.firstByte());
        state.counters["lastByteToRecord_ms"] = ms(recorded - server.lastByte());
        state.counters["longestClipboardWait_ms"] = ms(longestRead);
        state.counters["clipboardFailures"] = failures;
        state.counters["screenChanges"] = changes;
        state.counters["longestStillScreen_ms"] = ms(longestStill);
        state.counters["lastByteToSettled_ms"] = ms(lastChange - server.lastByte());
    }
}

// Args: seconds of streaming, Chinese (1) or ASCII (0). Fragments of six
// bytes (two Chinese characters), none with a line break.
void BM_CaptureTranslatePaced(benchmark::State& state) {
    constexpr int perSecond = 20;
    constexpr qint64 window = 10'000'000'000;
    for (auto _ : state) {
        BurstServer server(static_cast<int>(state.range(0)) * perSecond, 6, state.range(1) != 0,
                           1000 / perSecond);
        RunningCapture app;
        if (!app.start(state, server)) {
            break;
        }
        const qint64 pid = app.zelto->processId();
        std::vector<double> shares;
        qint64 windowStart = steadyNanoseconds();
        double cpuStart = processCpuSeconds(pid);
        while (server.lastByte() == 0 && app.zelto->state() == QProcess::Running) {
            QTest::qWait(100);
            const qint64 now = steadyNanoseconds();
            if (now - windowStart >= window) {
                const double cpu = processCpuSeconds(pid);
                shares.push_back((cpu - cpuStart) / (static_cast<double>(now - windowStart) / 1e9) *
                                 100);
                windowStart = now;
                cpuStart = cpu;
            }
        }
        const bool whole =
            QTest::qWaitFor([&] { return historyResult(app.history) == server.expected(); }, 60000);
        app.stop();
        if (shares.empty() || !whole) {
            state.SkipWithError("the answer did not stream whole");
            break;
        }
        QString series;
        for (const double share : shares) {
            series += QStringLiteral(" %1").arg(share, 0, 'f', 1);
        }
        qInfo("CPU %% per 10 s window:%s", qPrintable(series));
        std::vector<double> sorted = shares;
        std::sort(sorted.begin(), sorted.end());
        state.SetIterationTime(static_cast<double>(server.lastByte() - server.firstByte()) / 1e9);
        state.counters["windows"] = static_cast<double>(shares.size());
        state.counters["cpuFirstWindow_pct"] = shares.front();
        state.counters["cpuLastWindow_pct"] = shares.back();
        state.counters["cpuMaxWindow_pct"] = sorted.back();
        state.counters["cpuMedianWindow_pct"] = sorted.at(sorted.size() / 2);
    }
}

} // namespace

BENCHMARK(BM_CaptureTranslatePaced)
    ->Args({300, 0})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureTranslateBurst)
    ->Args({5000, 40, 0})
    ->Args({1000, 48, 1})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    PrivateXServer server;
    if (!server.isRunning()) {
        qCritical("%s", qPrintable(server.error()));
        return 1;
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
