// What a large error answer costs the main thread: a proxy answers the
// result panel's translation with an HTML 502 page of the given size, over
// the real HTTP client and the loopback fake service, and the panel shows
// the error.
//
// Figures per run (manual time is the first one):
// - errorShown: from the request until the panel shows its error line;
// - longestStall: the longest time the event loop handled nothing else (a
//   1 ms heartbeat timer's longest gap) from the request until a second
//   after the error line appeared: how long a key, a click or a shortcut
//   would have waited. The target is under 50 ms;
// - residentMiB: this process's memory afterwards.
//
// BM_ErrorPageText: reducing the most of a page that is read (64 KB) to the
// error line's text, which the main thread does; by the page's make-up
// (0: paragraphs of prose; text full of bare "&" with no ";" after them,
// 1: query strings, 2: code).
//
// Run under scripts/test-env.sh (a private HOME), offscreen.
#include "Features/History/HistoryStore.h"
#include "Features/Result/ResultPanelView.h"
#include "Features/Result/ResultPanelViewModel.h"
#include "Platform/HTTP/HTTPClientProtocol.h"
#include "Platform/HTTP/URLSessionHTTPClient.h"
#include "Services/HTTPErrorBody.h"
#include "Services/ModelClient.h"
#include "support/FakeModelServer.h"
#include "support/FakeSpeaker.h"
#include "support/TestEnvironment.h"

#include "BenchTools.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

constexpr qint64 giveUpMilliseconds = 600000;

// A proxy's page: a heading, then paragraphs up to the size.
QByteArray page(qsizetype size) {
    QByteArray html = "<!DOCTYPE html><html><head><title>502 Bad Gateway</title></head><body>"
                      "<h1>502 Bad Gateway</h1>\n";
    while (html.size() < size - 14) {
        html += "<p>upstream connect error or disconnect/reset before headers</p>\n";
    }
    html.truncate(size - 14);
    return html + "</body></html>";
}

bool waitFor(const std::function<bool()>& condition) {
    return BenchTools::waitFor(condition, giveUpMilliseconds);
}

void BM_LargeErrorPage(benchmark::State& state) {
    const qsizetype size = state.range(0) * 1024;
    double stall = 0;
    // One iteration per run: repeat the run (--benchmark_repetitions) for a
    // median.
    for (auto _ : state) {
        TestEnvironment environment;
        HistoryStore history(environment.path("history.json"));
        FakeModelServer server;
        FakeModelServer::Response answer = FakeModelServer::json(502, page(size));
        answer.contentType = "text/html";
        server.enqueue(answer);
        ModelAPIConfiguration configuration;
        configuration.connectionURL = server.baseUrl();
        configuration.apiKey = QStringLiteral("sk-bench");
        configuration.model = QStringLiteral("gpt-bench");
        auto client = std::make_shared<ModelClient>(std::make_shared<URLSessionHTTPClient>(),
                                                    [configuration] { return configuration; });
        ResultPanelViewModel::Services services;
        services.translationService = TranslationService(client);
        services.aiService = AIService(client);
        services.speaker = std::make_unique<FakeSpeaker>(std::make_shared<FakeSpeaker::Log>());
        services.history = &history;
        auto model = ResultPanelViewModel::create(
            QStringLiteral("The quick brown fox jumps over the lazy dog."), QString(), std::nullopt,
            std::nullopt, std::move(services));
        ResultPanelView view(model, [] {});
        view.resize(460, 560);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view)) {
            state.SkipWithError("the panel was not shown");
            break;
        }
        QTest::qWait(100);

        QElapsedTimer clock;
        qint64 lastBeat = 0;
        qint64 longestGap = 0;
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        heartbeat.setInterval(1);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longestGap = std::max(longestGap, now - lastBeat);
            lastBeat = now;
        });
        clock.start();
        heartbeat.start();
        model->translate();
        if (!waitFor([&] { return view.errorLine()->isVisible(); })) {
            state.SkipWithError("no error line");
            break;
        }
        const qint64 shown = clock.nsecsElapsed();
        const qint64 settle = shown + 1000000000LL;
        waitFor([&] { return clock.nsecsElapsed() >= settle; });
        heartbeat.stop();
        model->cancel();
        state.SetIterationTime(static_cast<double>(shown) / 1e9);
        stall = static_cast<double>(longestGap) / 1e6;
    }
    state.counters["longestStall_ms"] = stall;
    state.counters["residentMiB"] = BenchTools::residentMegabytes();
}

BENCHMARK(BM_LargeErrorPage)
    ->Arg(512)
    ->Arg(2048)
    ->Arg(5120)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

void BM_ErrorPageText(benchmark::State& state) {
    QByteArray html = page(HTTPBodyLimit::failure);
    if (state.range(0) > 0) {
        const QByteArray piece = state.range(0) == 1 ? "?a=1&b=2&c=3 " : "if (a && b) ";
        html = "<html><body><p>";
        while (html.size() < HTTPBodyLimit::failure - 18 - piece.size()) {
            html += piece;
        }
        html += "</p></body></html>";
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(HTTPErrorBody::text(html, false));
    }
}

BENCHMARK(BM_ErrorPageText)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
