// What a streamed answer costs the main thread in the views that show it: a
// burst of fragments delivered at once (a fast service, or a network hiccup
// that hands over a backlog), and a steady stream at a real service's pace,
// into the result panel and the chat panel.
//
// Figures per run (manual time is the first one):
// - onScreenAfterLastByte: from the stream's end until the view holds and
//   has painted the whole answer;
// - longestStall: the longest time the event loop handled nothing else (a
//   1 ms heartbeat timer's longest gap): how long a key, a click or a
//   clipboard request would have waited;
// - mainThreadCpu: CPU time of the main thread from the first fragment to
//   the answer on screen, and cpuShare, that time over the stream's length.
//
// Run under scripts/test-env.sh (a private HOME), on xcb or offscreen.
#include "BenchTools.h"
#include "Core/Theme/SelectableText.h"
#include "Features/AI/DirectAIView.h"
#include "Features/AI/DirectAIViewModel.h"
#include "Features/History/HistoryStore.h"
#include "Features/Result/ResultPanelParts.h"
#include "Features/Result/ResultPanelView.h"
#include "Features/Result/ResultPanelViewModel.h"
#include "support/FakeModelClient.h"
#include "support/FakeSystemAppearance.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>
#include <functional>
#include <memory>

namespace {

constexpr int heartbeatMilliseconds = 1;
constexpr qint64 giveUpMilliseconds = 120000;

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Fragments of about the given size in UTF-8, words and a paragraph break
// now and then, as a model writes them.
QStringList fragments(int count, int bytes, bool chinese) {
    const QString latin = QStringLiteral("streamed words of an answer, ");
    const QString han = QStringLiteral("这是一段流式返回的译文内容，");
    QStringList result;
    result.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString fragment;
        if (chinese) {
            // Three bytes a character.
            for (int c = 0; c < bytes / 3; ++c) {
                fragment += han.at((i + c) % han.size());
            }
        } else {
            for (int c = 0; c < bytes; ++c) {
                fragment += latin.at((i + c) % latin.size());
            }
        }
        if (i % 25 == 24) {
            fragment.back() = QLatin1Char('\n');
        }
        result.append(fragment);
    }
    return result;
}

// Counts the event loop's turns through a heartbeat timer and the paints
// of one widget.
class Probe : public QObject {
public:
    Probe() {
        m_heartbeat.setTimerType(Qt::PreciseTimer);
        m_heartbeat.setInterval(heartbeatMilliseconds);
        QObject::connect(&m_heartbeat, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longestGap = std::max(m_longestGap, now - m_lastBeat);
            m_lastBeat = now;
        });
    }

    void start() {
        m_clock.start();
        m_lastBeat = 0;
        m_longestGap = 0;
        m_heartbeat.start();
    }
    void stop() { m_heartbeat.stop(); }
    qint64 nowNanoseconds() const { return m_clock.nsecsElapsed(); }
    double longestGapSeconds() const { return static_cast<double>(m_longestGap) / 1e9; }

    void watchPaints(QWidget* widget) {
        if (m_painted) {
            m_painted->removeEventFilter(this);
        }
        m_painted = widget;
        widget->installEventFilter(this);
    }
    qint64 lastPaintNanoseconds() const { return m_lastPaint; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_painted && event->type() == QEvent::Paint) {
            m_lastPaint = m_clock.nsecsElapsed();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer m_clock;
    QTimer m_heartbeat;
    qint64 m_lastBeat = 0;
    qint64 m_longestGap = 0;
    QWidget* m_painted = nullptr;
    qint64 m_lastPaint = -1;
};

// The text widget that shows the longest text under a view.
SelectableText* longestText(QWidget& root) {
    SelectableText* longest = nullptr;
    for (SelectableText* text : root.findChildren<SelectableText*>()) {
        if (!longest ||
            text->document()->characterCount() > longest->document()->characterCount()) {
            longest = text;
        }
    }
    return longest;
}

bool waitFor(const std::function<bool()>& condition) {
    return BenchTools::waitFor(condition, giveUpMilliseconds);
}

// A view shown with a held stream; the runner sends the fragments.
struct Scene {
    std::unique_ptr<QWidget> view;
    std::function<bool()> modelComplete;
    std::function<qsizetype()> expectedLength;
};

struct Delivery {
    QStringList fragments;
    // 0: all at once.
    int intervalMilliseconds = 0;
    // Shown before the measuring starts: the answer so far.
    QString before;
};

// Sends the fragments, waits for the whole answer on screen and reports.
void measure(benchmark::State& state,
             const std::function<Scene(const std::shared_ptr<FakeModelClient>&)>& build,
             const Delivery& delivery) {
    qsizetype bytes = 0;
    for (const QString& fragment : delivery.fragments) {
        bytes += fragment.toUtf8().size();
    }
    double stall = 0;
    double cpu = 0;
    double streamSeconds = 0;
    for (auto _ : state) {
        TestEnvironment environment;
        auto client = std::make_shared<FakeModelClient>();
        client->enqueue(FakeModelClient::held());
        Scene scene = build(client);
        scene.view->resize(460, 560);
        scene.view->show();
        if (!QTest::qWaitForWindowExposed(scene.view.get()) ||
            !waitFor([&] { return client->heldStreamCount() == 1; })) {
            state.SkipWithError("the view did not start its stream");
            break;
        }
        QTest::qWait(50);
        const Async::StreamWriter<QString> writer = client->openStream(0);
        if (!delivery.before.isEmpty()) {
            writer.send(delivery.before);
            if (!waitFor([&] {
                    const SelectableText* text = longestText(*scene.view);
                    return text != nullptr && !text->isPending() && !text->isCatchingUp() &&
                           text->toPlainText().size() >= delivery.before.size();
                })) {
                state.SkipWithError("the answer so far never showed");
                break;
            }
            QTest::qWait(500);
        }

        Probe probe;
        probe.start();
        const double cpuBefore = threadCpuSeconds();
        if (delivery.intervalMilliseconds == 0) {
            for (const QString& fragment : delivery.fragments) {
                writer.send(fragment);
            }
            writer.finish();
        } else {
            QTimer pace;
            pace.setTimerType(Qt::PreciseTimer);
            pace.setInterval(delivery.intervalMilliseconds);
            qsizetype next = 0;
            QObject::connect(&pace, &QTimer::timeout, [&] {
                if (next < delivery.fragments.size()) {
                    writer.send(delivery.fragments.at(next++));
                } else {
                    writer.finish();
                    pace.stop();
                }
            });
            pace.start();
            waitFor([&] { return !pace.isActive(); });
        }
        const qint64 lastByte = probe.nowNanoseconds();

        // Complete in the model, whole in the widget, and painted since.
        SelectableText* shown = nullptr;
        qint64 whole = -1;
        const bool done = waitFor([&] {
            if (!scene.modelComplete()) {
                return false;
            }
            if (whole < 0) {
                shown = longestText(*scene.view);
                if (!shown || shown->toPlainText().size() < scene.expectedLength()) {
                    return false;
                }
                whole = probe.nowNanoseconds();
                probe.watchPaints(shown->viewport());
                shown->viewport()->update();
            }
            return probe.lastPaintNanoseconds() >= whole;
        });
        const double cpuAfter = threadCpuSeconds();
        const qint64 onScreen = probe.nowNanoseconds();
        probe.stop();
        if (!done) {
            state.SkipWithError("the answer never reached the screen");
            break;
        }
        state.SetIterationTime(static_cast<double>(onScreen - lastByte) / 1e9);
        stall = std::max(stall, probe.longestGapSeconds());
        cpu += cpuAfter - cpuBefore;
        streamSeconds += static_cast<double>(lastByte) / 1e9;
        scene.view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["longestStall_ms"] = stall * 1000;
    state.counters["mainThreadCpu_ms"] = cpu / iterations * 1000;
    if (delivery.intervalMilliseconds > 0 && streamSeconds > 0) {
        state.counters["cpuShare_pct"] = cpu / streamSeconds * 100;
    }
    state.counters["fragments"] = static_cast<double>(delivery.fragments.size());
    state.counters["bytes"] = static_cast<double>(bytes);
}

std::unique_ptr<HistoryStore> scratchHistory() {
    static QTemporaryDir folder;
    return std::make_unique<HistoryStore>(folder.filePath(QStringLiteral("history.json")));
}

ResultPanelViewModel::Services panelServices(const std::shared_ptr<FakeModelClient>& client,
                                             HistoryStore* history) {
    ResultPanelViewModel::Services services;
    services.translationService = TranslationService(client);
    services.aiService = AIService(client);
    services.history = history;
    return services;
}

// kind 0: a translation into the result block; 1: a conversation's first
// answer.
std::function<Scene(const std::shared_ptr<FakeModelClient>&)> resultPanel(int kind) {
    return [kind](const std::shared_ptr<FakeModelClient>& client) {
        static std::unique_ptr<HistoryStore> history = scratchHistory();
        auto model = ResultPanelViewModel::create(
            QStringLiteral("The quick brown fox jumps over the lazy dog."), QString(), std::nullopt,
            std::nullopt, panelServices(client, history.get()));
        Scene scene;
        scene.view = std::make_unique<ResultPanelView>(model, [] {});
        if (kind == 0) {
            model->translate();
            scene.modelComplete = [model] {
                return !model->isTranslating();
            };
            scene.expectedLength = [model] {
                return model->translation().size();
            };
        } else {
            model->startConversation(AIAction::explain);
            scene.modelComplete = [model] {
                return !model->isAIStreaming();
            };
            scene.expectedLength = [model] {
                return model->aiOutput().size();
            };
        }
        return scene;
    };
}

std::function<Scene(const std::shared_ptr<FakeModelClient>&)> chatPanel() {
    return [](const std::shared_ptr<FakeModelClient>& client) {
        static std::unique_ptr<HistoryStore> history = scratchHistory();
        auto model = std::make_shared<DirectAIViewModel>(AIService(client), QStringLiteral("en"),
                                                         history.get());
        Scene scene;
        scene.view = std::make_unique<DirectAIView>(model, [] {});
        model->setDraft(QStringLiteral("Tell me a long story."));
        model->send();
        scene.modelComplete = [model] {
            return !model->isStreaming();
        };
        scene.expectedLength = [model] {
            return model->turns().isEmpty() ? 0 : model->turns().last().answer.size();
        };
        return scene;
    };
}

// Args: fragments, bytes a fragment, Chinese (1) or ASCII (0).
void BM_ResultPanelTranslationBurst(benchmark::State& state) {
    measure(state, resultPanel(0),
            {fragments(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                       state.range(2) != 0),
             0,
             {}});
}

void BM_ResultPanelAnswerBurst(benchmark::State& state) {
    measure(state, resultPanel(1),
            {fragments(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), false),
             0,
             {}});
}

void BM_ChatAnswerBurst(benchmark::State& state) {
    measure(state, chatPanel(),
            {fragments(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), false),
             0,
             {}});
}

// 20 fragments a second, 4,000 characters in all. Arg: Reduce Motion (1).
Delivery steady() {
    return {fragments(200, 20, false), 50, {}};
}

void BM_ResultPanelTranslationSteady(benchmark::State& state) {
    ScopedFakeAppearance appearance;
    appearance->setReduceMotion(state.range(0) != 0);
    measure(state, resultPanel(0), steady());
}

void BM_ResultPanelAnswerSteady(benchmark::State& state) {
    ScopedFakeAppearance appearance;
    appearance->setReduceMotion(state.range(0) != 0);
    measure(state, resultPanel(1), steady());
}

void BM_ChatAnswerSteady(benchmark::State& state) {
    ScopedFakeAppearance appearance;
    appearance->setReduceMotion(state.range(0) != 0);
    measure(state, chatPanel(), steady());
}

// The same pace in one paragraph that has no line break, after an answer
// of the given length (characters; 36,000 are five minutes of it): the cost
// of a fragment stays the same however long the paragraph has grown.
Delivery longParagraph(qsizetype length) {
    Delivery delivery{fragments(200, 20, false), 50, {}};
    for (QString& fragment : delivery.fragments) {
        fragment.replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    while (delivery.before.size() < length) {
        delivery.before += QStringLiteral("streamed words of an answer ");
    }
    return delivery;
}

void BM_ResultPanelTranslationLongParagraph(benchmark::State& state) {
    ScopedFakeAppearance appearance;
    measure(state, resultPanel(0), longParagraph(state.range(0)));
}

void BM_ChatAnswerLongParagraph(benchmark::State& state) {
    ScopedFakeAppearance appearance;
    measure(state, chatPanel(), longParagraph(state.range(0)));
}

// What the measuring costs by itself: the heartbeat for as long as a steady
// stream lasts, with nothing on screen.
void BM_ProbeAlone(benchmark::State& state) {
    for (auto _ : state) {
        Probe probe;
        probe.start();
        const double before = threadCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        waitFor([&] { return clock.elapsed() >= 10000; });
        const double cpu = threadCpuSeconds() - before;
        probe.stop();
        state.SetIterationTime(static_cast<double>(clock.elapsed()) / 1000);
        state.counters["cpuShare_pct"] = cpu / (static_cast<double>(clock.elapsed()) / 1000) * 100;
    }
}

} // namespace

// The same bytes in more and smaller fragments, then twice the bytes.
BENCHMARK(BM_ResultPanelTranslationBurst)
    ->Args({5000, 40, 0})
    ->Args({10000, 20, 0})
    ->Args({2500, 80, 0})
    ->Args({10000, 40, 0})
    ->Args({1000, 48, 1})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResultPanelAnswerBurst)
    ->Args({5000, 40})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChatAnswerBurst)
    ->Args({5000, 40})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResultPanelTranslationSteady)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResultPanelAnswerSteady)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChatAnswerSteady)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResultPanelTranslationLongParagraph)
    ->Arg(0)
    ->Arg(12000)
    ->Arg(36000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChatAnswerLongParagraph)
    ->Arg(0)
    ->Arg(12000)
    ->Arg(36000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProbeAlone)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
