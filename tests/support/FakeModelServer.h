#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// A scripted model service on 127.0.0.1 (port chosen by the OS), served by
// cpp-httplib on threads of its own. Each request is answered by the next
// queued response, or by the handler when the queue is empty; it records
// what it received.
class FakeModelServer {
public:
    struct Request {
        QString method;
        QString path;                   // with the query, as received
        QMap<QString, QString> headers; // names lower-cased
        // Every header line as received (names in their letter case),
        // duplicates included.
        QList<std::pair<QString, QString>> headerLines;
        QByteArray body;

        QString header(const QString& name) const { return headers.value(name.toLower()); }
        bool hasHeader(const QString& name) const { return headers.contains(name.toLower()); }
        // How many header lines carry this name in any letter case.
        int headerCount(const QString& name) const;
    };

    struct Response {
        int status = 200;
        QByteArray contentType = "application/json";
        QMap<QByteArray, QByteArray> headers;
        // The body in pieces. With chunked set, each piece is written as it
        // comes (Transfer-Encoding: chunked); else they are joined.
        QList<QByteArray> pieces;
        bool chunked = false;
        std::chrono::milliseconds delayBeforeHead{0};
        std::chrono::milliseconds delayBetweenPieces{0};
        // After the last piece: keep the connection open this long before
        // ending the body (a slow or stalled stream).
        std::chrono::milliseconds holdAfterPieces{0};
        // End the connection after the pieces without finishing the body (a
        // stream cut off mid-way). A body that is not chunked then promises
        // more bytes in its Content-Length than it sends, which every client
        // notices; a chunked one only misses its last chunk, which Qt does
        // not always report.
        bool cutOff = false;
        // False: sent as it is even though the client asks for compression.
        // A compressed chunked body reaches the client only in large bursts
        // (cpp-httplib holds the compressor's output back).
        bool compressed = true;
    };

    // A whole JSON answer.
    static Response json(int status, const QByteArray& body);
    // A text/event-stream of the given lines, each piece written separately
    // (pieces are sent exactly as given; no line breaks are added).
    static Response eventStream(const QList<QByteArray>& pieces, int status = 200);
    // SSE data events: "data: <payload>\n\n" per payload.
    static Response dataEvents(const QList<QByteArray>& payloads, int status = 200);

    FakeModelServer();
    ~FakeModelServer();
    FakeModelServer(const FakeModelServer&) = delete;
    FakeModelServer& operator=(const FakeModelServer&) = delete;

    quint16 port() const;
    // "http://127.0.0.1:<port>" followed by the path (default "/v1").
    QString baseUrl(const QString& path = QStringLiteral("/v1")) const;

    void enqueue(const Response& response);
    void setHandler(std::function<Response(const Request&)> handler);

    QList<Request> requests() const;
    Request lastRequest() const;
    // Waits (without an event loop) until this many requests arrived.
    bool waitForRequestCount(int count, std::chrono::milliseconds timeout) const;
    // Streams whose reader went away before the body was finished.
    int abandonedStreams() const;
    // True while a chunked body is being written (from its first piece
    // until it was finished or its reader went away). Any thread.
    bool isServingBody() const;
    bool waitForAbandonedStreams(int count, std::chrono::milliseconds timeout) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
