#include "support/FakeModelServer.h"

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

struct FakeModelServer::State {
    httplib::Server server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::deque<Response> queue;
    std::function<Response(const Request&)> handler;
    QList<Request> requests;
    int abandoned = 0;
    std::atomic<int> servingBodies{0};
};

namespace {

FakeModelServer::Response defaultResponse() {
    return FakeModelServer::json(500, R"({"error":{"message":"no scripted response"}})");
}

} // namespace

int FakeModelServer::Request::headerCount(const QString& name) const {
    int count = 0;
    for (const auto& line : headerLines) {
        if (line.first.compare(name, Qt::CaseInsensitive) == 0) {
            ++count;
        }
    }
    return count;
}

FakeModelServer::Response FakeModelServer::json(int status, const QByteArray& body) {
    Response response;
    response.status = status;
    response.contentType = "application/json";
    response.pieces = {body};
    return response;
}

FakeModelServer::Response FakeModelServer::eventStream(const QList<QByteArray>& pieces,
                                                       int status) {
    Response response;
    response.status = status;
    // text/event-stream is never compressed by cpp-httplib, so the pieces
    // reach the client as they are written.
    response.contentType = "text/event-stream";
    response.pieces = pieces;
    response.chunked = true;
    return response;
}

FakeModelServer::Response FakeModelServer::dataEvents(const QList<QByteArray>& payloads,
                                                      int status) {
    QList<QByteArray> pieces;
    for (const QByteArray& payload : payloads) {
        pieces.append("data: " + payload + "\n\n");
    }
    return eventStream(pieces, status);
}

FakeModelServer::FakeModelServer()
    : m_state(std::make_shared<State>()) {
    std::weak_ptr<State> weak = m_state;
    auto handle = [weak](const httplib::Request& req, httplib::Response& res) {
        const auto state = weak.lock();
        if (!state) {
            return;
        }
        Request recorded;
        recorded.method = QString::fromStdString(req.method);
        recorded.path = QString::fromStdString(req.target);
        for (const auto& [name, value] : req.headers) {
            recorded.headers.insert(QString::fromStdString(name).toLower(),
                                    QString::fromStdString(value));
            recorded.headerLines.append(
                {QString::fromStdString(name), QString::fromStdString(value)});
        }
        recorded.body = QByteArray::fromStdString(req.body);

        Response response;
        {
            std::unique_lock lock(state->mutex);
            state->requests.append(recorded);
            state->changed.notify_all();
            if (!state->queue.empty()) {
                response = state->queue.front();
                state->queue.pop_front();
            } else if (state->handler) {
                const auto handler = state->handler;
                lock.unlock();
                response = handler(recorded);
            } else {
                response = defaultResponse();
            }
        }

        if (!response.compressed) {
            // cpp-httplib decides on compression from the request's header
            // once the handler has returned.
            const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
        }
        if (response.delayBeforeHead.count() > 0) {
            std::this_thread::sleep_for(response.delayBeforeHead);
        }
        res.status = response.status;
        for (auto it = response.headers.cbegin(); it != response.headers.cend(); ++it) {
            res.set_header(it.key().toStdString(), it.value().toStdString());
        }
        if (!response.chunked && response.cutOff) {
            auto body = std::make_shared<std::string>(response.pieces.join().toStdString());
            res.set_content_provider(body->size() + 1024, response.contentType.toStdString(),
                                     [body](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset < body->size()) {
                                             sink.write(body->data() + offset,
                                                        body->size() - offset);
                                             return true;
                                         }
                                         return false; // close with the promised rest unsent
                                     });
            return;
        }
        if (!response.chunked) {
            res.set_content(response.pieces.join().toStdString(),
                            response.contentType.toStdString());
            return;
        }
        auto pieces = std::make_shared<QList<QByteArray>>(response.pieces);
        auto next = std::make_shared<qsizetype>(0);
        res.set_chunked_content_provider(
            response.contentType.toStdString(),
            [weak, response, pieces, next](size_t, httplib::DataSink& sink) {
                if (*next == 0) {
                    if (const auto state = weak.lock()) {
                        state->servingBodies += 1;
                    }
                }
                if (*next > 0 && response.delayBetweenPieces.count() > 0) {
                    std::this_thread::sleep_for(response.delayBetweenPieces);
                }
                auto stopServing = [&weak]() {
                    if (const auto state = weak.lock()) {
                        state->servingBodies -= 1;
                    }
                };
                auto markAbandoned = [&weak, &stopServing]() {
                    stopServing();
                    if (const auto state = weak.lock()) {
                        std::lock_guard lock(state->mutex);
                        state->abandoned += 1;
                        state->changed.notify_all();
                    }
                };
                if (*next < pieces->size()) {
                    const QByteArray& piece = pieces->at(*next);
                    *next += 1;
                    if (!sink.is_writable() || !sink.write(piece.constData(), piece.size())) {
                        markAbandoned();
                        return false;
                    }
                    return true;
                }
                // Hold the stream open in small steps, noticing a reader
                // that goes away.
                const auto until = std::chrono::steady_clock::now() + response.holdAfterPieces;
                while (std::chrono::steady_clock::now() < until) {
                    if (!sink.is_writable()) {
                        markAbandoned();
                        return false;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                stopServing();
                if (response.cutOff) {
                    return false;
                }
                sink.done();
                return true;
            });
    };
    m_state->server.Post(".*", handle);
    m_state->server.Get(".*", handle);
    m_state->server.set_keep_alive_max_count(1);
    m_state->port = m_state->server.bind_to_any_port("127.0.0.1");
    State* raw = m_state.get();
    m_state->thread = std::thread([raw]() { raw->server.listen_after_bind(); });
    // The socket is bound already; connections wait in its backlog until
    // the accept loop runs, but stop() must not race the start.
    while (!m_state->server.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

FakeModelServer::~FakeModelServer() {
    m_state->server.stop();
    if (m_state->thread.joinable()) {
        m_state->thread.join();
    }
}

quint16 FakeModelServer::port() const {
    return static_cast<quint16>(m_state->port);
}

QString FakeModelServer::baseUrl(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void FakeModelServer::enqueue(const Response& response) {
    std::lock_guard lock(m_state->mutex);
    m_state->queue.push_back(response);
}

void FakeModelServer::setHandler(std::function<Response(const Request&)> handler) {
    std::lock_guard lock(m_state->mutex);
    m_state->handler = std::move(handler);
}

QList<FakeModelServer::Request> FakeModelServer::requests() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->requests;
}

FakeModelServer::Request FakeModelServer::lastRequest() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->requests.isEmpty() ? Request{} : m_state->requests.last();
}

bool FakeModelServer::waitForRequestCount(int count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_state->mutex);
    return m_state->changed.wait_for(lock, timeout,
                                     [&] { return m_state->requests.size() >= count; });
}

int FakeModelServer::abandonedStreams() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->abandoned;
}

bool FakeModelServer::isServingBody() const {
    return m_state->servingBodies.load() > 0;
}

bool FakeModelServer::waitForAbandonedStreams(int count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_state->mutex);
    return m_state->changed.wait_for(lock, timeout, [&] { return m_state->abandoned >= count; });
}
