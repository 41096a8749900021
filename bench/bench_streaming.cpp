// Streaming overhead of the model clients: how long a fragment takes from
// the server's write to the reader, and how fast event streams are parsed.
#include "Platform/HTTP/URLSessionHTTPClient.h"
#include "Services/AnthropicClient.h"
#include "Services/EventStream.h"
#include "Services/ModelClient.h"
#include "Services/OpenAICompatibleClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <thread>

namespace {

qint64 nowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Writes one chat-completions event carrying its write time every interval.
class TimestampServer {
public:
    explicit TimestampServer(std::chrono::microseconds interval) {
        m_server.Post(".*", [interval](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider(
                "text/event-stream", [interval](size_t, httplib::DataSink& sink) {
                    std::this_thread::sleep_for(interval);
                    const std::string event =
                        R"(data: {"id":"chatcmpl-1","object":"chat.completion.chunk",)"
                        R"("choices":[{"index":0,"delta":{"content":")" +
                        std::to_string(nowNanoseconds()) + "\"},\"finish_reason\":null}]}\n\n";
                    return sink.is_writable() && sink.write(event.data(), event.size());
                });
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~TimestampServer() {
        m_server.stop();
        m_thread.join();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/v1").arg(m_port); }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

// Latencies in nanoseconds as the reader sees them.
struct Latencies {
    std::deque<qint64> pending;
};

QCoro::Task<> readFragments(FragmentStream stream, std::shared_ptr<Latencies> out) {
    while (auto fragment = co_await stream.next()) {
        out->pending.push_back(nowNanoseconds() - fragment->toLongLong());
    }
}

// The raw body chunks through the HTTP seam: the socket and Qt alone.
QCoro::Task<> readChunks(std::shared_ptr<HTTPClientProtocol> http, HTTPRequest request,
                         std::shared_ptr<Latencies> out, std::shared_ptr<bool> stop) {
    HTTPBytesResult answer = co_await http->bytes(std::move(request), TaskHandle());
    while (auto chunk = co_await answer.body.next()) {
        const qint64 arrived = nowNanoseconds();
        const qsizetype start = chunk->indexOf("\"content\":\"");
        if (start >= 0) {
            const qsizetype begin = start + 11;
            out->pending.push_back(
                arrived - chunk->mid(begin, chunk->indexOf('"', begin) - begin).toLongLong());
        }
        if (*stop) {
            co_return;
        }
    }
}

void takeLatencies(benchmark::State& state, const std::shared_ptr<Latencies>& latencies) {
    QElapsedTimer guard;
    guard.start();
    for (auto _ : state) {
        while (latencies->pending.empty() && guard.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        if (latencies->pending.empty()) {
            state.SkipWithError("no fragment arrived");
            break;
        }
        state.SetIterationTime(static_cast<double>(latencies->pending.front()) / 1e9);
        latencies->pending.pop_front();
    }
}

void BM_SocketChunkLatency(benchmark::State& state) {
    TimestampServer server(std::chrono::microseconds(2000));
    auto http = std::make_shared<URLSessionHTTPClient>();
    HTTPRequest request;
    request.method = "POST";
    request.url = QUrl(server.url() + QStringLiteral("/chat/completions"));
    request.body = "{}";
    auto latencies = std::make_shared<Latencies>();
    auto stop = std::make_shared<bool>(false);
    readChunks(http, request, latencies, stop);
    takeLatencies(state, latencies);
    *stop = true;
}

void BM_FragmentLatency(benchmark::State& state) {
    TimestampServer server(std::chrono::microseconds(2000));
    ModelAPIConfiguration configuration;
    configuration.connectionURL = server.url();
    configuration.apiKey = QStringLiteral("sk-bench");
    configuration.model = QStringLiteral("bench");
    const ModelClient client(std::make_shared<URLSessionHTTPClient>(),
                             [configuration] { return configuration; });
    auto latencies = std::make_shared<Latencies>();
    FragmentStream stream = client.stream({{"user", "go"}}, 0.2);
    readFragments(std::move(stream), latencies);
    takeLatencies(state, latencies);
}

// About 50 MB of small deltas, as a chat-completions service sends them.
QByteArray openAIBody() {
    static const QByteArray body = [] {
        QByteArray bytes;
        const QByteArray head =
            R"(data: {"id":"chatcmpl-9f2","object":"chat.completion.chunk",)"
            R"("created":1718000000,"model":"gpt-4o-mini","choices":[{"index":0,)"
            R"("delta":{"content":")";
        const QByteArray tail = R"("},"finish_reason":null}]})"
                                "\n\n";
        const QList<QByteArray> words = {"Hel", "lo", " wor", "ld", ", ", "你好", "！"};
        for (int i = 0; bytes.size() < 50 * 1024 * 1024; ++i) {
            bytes += head + words.at(i % words.size()) + tail;
        }
        return bytes + "data: [DONE]\n\n";
    }();
    return body;
}

QByteArray anthropicBody() {
    static const QByteArray body = [] {
        QByteArray bytes;
        const QByteArray head = "event: content_block_delta\n"
                                R"(data: {"type":"content_block_delta","index":0,)"
                                R"("delta":{"type":"text_delta","text":")";
        const QByteArray tail = "\"}}\n\n";
        const QList<QByteArray> words = {"Hel", "lo", " wor", "ld", ", ", "你好", "！"};
        for (int i = 0; bytes.size() < 50 * 1024 * 1024; ++i) {
            bytes += head + words.at(i % words.size()) + tail;
        }
        return bytes + "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n";
    }();
    return body;
}

void parse(benchmark::State& state, const QByteArray& body, EventLineReader& reader) {
    constexpr qsizetype readSize = 16 * 1024;
    qint64 fragmentCount = 0;
    for (auto _ : state) {
        LineSplitter splitter;
        QList<QByteArrayView> lines;
        QStringList fragments;
        for (qsizetype offset = 0; offset < body.size(); offset += readSize) {
            lines.clear();
            splitter.feed(QByteArrayView(body).sliced(offset, qMin(readSize, body.size() - offset)),
                          lines);
            for (const QByteArrayView line : std::as_const(lines)) {
                fragments.clear();
                reader.readLine(line, fragments);
                fragmentCount += fragments.size();
            }
        }
        benchmark::DoNotOptimize(fragmentCount);
    }
    state.SetBytesProcessed(state.iterations() * body.size());
    state.counters["fragments"] = benchmark::Counter(static_cast<double>(fragmentCount) /
                                                     static_cast<double>(state.iterations()));
}

void BM_OpenAIStreamParser(benchmark::State& state) {
    OpenAICompatibleEventReader reader;
    parse(state, openAIBody(), reader);
}

void BM_AnthropicStreamParser(benchmark::State& state) {
    AnthropicEventReader reader;
    parse(state, anthropicBody(), reader);
}

void BM_LineSplitter(benchmark::State& state) {
    const QByteArray& body = openAIBody();
    for (auto _ : state) {
        LineSplitter splitter;
        QList<QByteArrayView> lines;
        qsizetype count = 0;
        for (qsizetype offset = 0; offset < body.size(); offset += 16 * 1024) {
            lines.clear();
            splitter.feed(QByteArrayView(body).sliced(
                              offset, qMin<qsizetype>(16 * 1024, body.size() - offset)),
                          lines);
            count += lines.size();
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(state.iterations() * body.size());
}

} // namespace

BENCHMARK(BM_SocketChunkLatency)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FragmentLatency)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenAIStreamParser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnthropicStreamParser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineSplitter)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
