#include "Platform/HTTP/URLSessionHTTPClient.h"

#include "Core/Error.h"
#include "support/FakeModelServer.h"

#include <QCoroTask>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

// What one exchange through the seam gave.
struct Exchange {
    bool headArrived = false;
    std::optional<qint64> status;
    HTTPHeaderList headers;
    QList<QByteArray> chunks;
    QString failureBeforeHead;
    QString bodyFailure;
    bool done = false;

    QByteArray body() const { return chunks.join(); }
};

HTTPRequest post(const QString& url, std::chrono::milliseconds timeout = 10s) {
    HTTPRequest request;
    request.method = "POST";
    request.url = QUrl(url);
    request.body = R"({"hello":"world"})";
    request.timeout = timeout;
    return request;
}

// Reads the whole body; stopAfterBytes > 0 lets go of it once that much
// has arrived.
QCoro::Task<> run(HTTPClientProtocol* client, HTTPRequest request, TaskHandle task,
                  std::shared_ptr<Exchange> out, qsizetype stopAfterBytes = 0) {
    HTTPBytesResult answer;
    try {
        answer = co_await client->bytes(std::move(request), task);
    } catch (const ZeltoError& error) {
        out->failureBeforeHead = error.description();
        out->done = true;
        co_return;
    }
    out->headArrived = true;
    out->status = answer.response.statusCode;
    out->headers = answer.response.headers;
    try {
        while (auto chunk = co_await answer.body.next()) {
            out->chunks.append(*chunk);
            if (stopAfterBytes > 0 && out->body().size() >= stopAfterBytes) {
                break;
            }
        }
    } catch (const ZeltoError& error) {
        out->bodyFailure = error.description();
    }
    out->done = true;
}

} // namespace

class TestURLSessionHTTPClient : public QObject {
    Q_OBJECT

    std::shared_ptr<Exchange> exchange(HTTPRequest request, TaskHandle task = TaskHandle()) {
        auto out = std::make_shared<Exchange>();
        run(&m_client, std::move(request), task, out);
        return out;
    }

    URLSessionHTTPClient m_client;

private slots:
    void everyStatusIsAnAnswerWithItsBody_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("200") << 200 << QByteArray(R"({"choices":[]})");
        QTest::newRow("300 without Location") << 300 << QByteArray("choose");
        QTest::newRow("401 with an error body")
            << 401 << QByteArray(R"({"error":{"message":"bad key"}})");
        QTest::newRow("404 empty") << 404 << QByteArray();
        QTest::newRow("429") << 429 << QByteArray("slow down");
        QTest::newRow("500 html") << 500 << QByteArray("<html>\n<b>oops</b>\n</html>");
    }

    void everyStatusIsAnAnswerWithItsBody() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        FakeModelServer server;
        server.enqueue(FakeModelServer::json(status, body));

        const auto out = exchange(post(server.baseUrl()));
        QTRY_VERIFY_WITH_TIMEOUT(out->done, 10000);
        QCOMPARE(out->failureBeforeHead, QString());
        QCOMPARE(out->bodyFailure, QString());
        QCOMPARE(out->status, std::optional<qint64>(status));
        QCOMPARE(out->body(), body);
    }

    void wholeBodyThroughData() {
        FakeModelServer server;
        server.enqueue(FakeModelServer::eventStream({"one ", "two ", "three"}));
        auto result = std::make_shared<std::optional<HTTPDataResult>>();
        [](URLSessionHTTPClient* client, HTTPRequest request,
           std::shared_ptr<std::optional<HTTPDataResult>> out) -> QCoro::Task<> {
            *out = co_await client->data(std::move(request), TaskHandle());
        }(&m_client, post(server.baseUrl()), result);
        QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), 10000);
        QCOMPARE((*result)->body, QByteArray("one two three"));
        QCOMPARE((*result)->response.statusCode, std::optional<qint64>(200));
    }

    // A body that is not read as a stream is taken up to its limit (64 KB
    // for a failure's, 4 MB for a whole answer's); the rest is never read.
    void dataTakesABoundedBody_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("kept");

        QTest::newRow("error body within the limit") << 502 << 64 * 1024 << 64 * 1024;
        QTest::newRow("error body past it") << 502 << 3 * 1024 * 1024 << 64 * 1024;
        QTest::newRow("answer within the limit") << 200 << 1024 * 1024 << 1024 * 1024;
        QTest::newRow("answer past it") << 200 << 6 * 1024 * 1024 << 4 * 1024 * 1024;
    }

    void dataTakesABoundedBody() {
        QFETCH(int, status);
        QFETCH(int, size);
        QFETCH(int, kept);
        FakeModelServer server;
        FakeModelServer::Response response;
        response.status = status;
        response.contentType = "text/plain";
        response.chunked = true;
        response.compressed = false;
        for (int at = 0; at < size; at += 64 * 1024) {
            response.pieces.append(QByteArray(std::min(64 * 1024, size - at), 'x'));
        }
        response.delayBetweenPieces = 2ms;
        server.enqueue(response);
        auto result = std::make_shared<std::optional<HTTPDataResult>>();
        [](URLSessionHTTPClient* client, HTTPRequest request,
           std::shared_ptr<std::optional<HTTPDataResult>> out) -> QCoro::Task<> {
            *out = co_await client->data(std::move(request), TaskHandle());
        }(&m_client, post(server.baseUrl()), result);
        QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), 20000);
        QCOMPARE((*result)->body.size(), kept);
        QCOMPARE((*result)->truncated, kept < size);
        if (kept < size) {
            QVERIFY(server.waitForAbandonedStreams(1, 10s));
        }
    }

    // A transfer that fails says so in Chinese; Qt's own text follows it.
    void failuresAreSaidInChinese_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("beforeHead");
        QTest::addColumn<QString>("whileReading");

        QTest::newRow("nobody listens")
            << "refused" << QStringLiteral("服务器拒绝了连接。（Connection refused）") << QString();
        QTest::newRow("closed before answering")
            << "closed" << QStringLiteral("服务器关闭了连接。（Connection closed）") << QString();
        QTest::newRow("closed mid-body")
            << "cut" << QString()
            << QStringLiteral("回答未接收完整：服务器关闭了连接。（Connection closed）");
    }

    void failuresAreSaidInChinese() {
        QFETCH(QString, situation);
        QFETCH(QString, beforeHead);
        QFETCH(QString, whileReading);
        FakeModelServer server;
        QTcpServer closing;
        QString url = server.baseUrl();
        if (situation == QLatin1String("refused")) {
            quint16 port = 0;
            {
                FakeModelServer closed;
                port = closed.port();
            }
            url = QStringLiteral("http://127.0.0.1:%1/v1").arg(port);
        } else if (situation == QLatin1String("closed")) {
            QVERIFY(closing.listen(QHostAddress::LocalHost));
            connect(&closing, &QTcpServer::newConnection, &closing, [&closing] {
                while (QTcpSocket* socket = closing.nextPendingConnection()) {
                    socket->readAll();
                    socket->close();
                    socket->deleteLater();
                }
            });
            url = QStringLiteral("http://127.0.0.1:%1/v1").arg(closing.serverPort());
        } else {
            auto response = FakeModelServer::eventStream({"data: first\n\n"});
            response.chunked = false;
            response.cutOff = true;
            server.enqueue(response);
        }
        const auto out = exchange(post(url));
        QTRY_VERIFY_WITH_TIMEOUT(out->done, 10000);
        QCOMPARE(out->failureBeforeHead, beforeHead);
        QCOMPARE(out->bodyFailure, whileReading);
    }

    void requestGoesOutAsSet() {
        FakeModelServer server;
        server.enqueue(FakeModelServer::json(200, "{}"));
        HTTPRequest request = post(server.baseUrl(QStringLiteral("/v1/chat/completions?x=1")));
        request.setHeader("Accept", "application/json");
        request.setHeader("Content-Type", "application/json");
        request.setHeader("content-type", "text/plain");
        request.setHeader("X-Team", "blue");

        const auto out = exchange(request);
        QTRY_VERIFY_WITH_TIMEOUT(out->done, 10000);
        const auto received = server.lastRequest();
        QCOMPARE(received.method, QStringLiteral("POST"));
        QCOMPARE(received.path, QStringLiteral("/v1/chat/completions?x=1"));
        QCOMPARE(received.body, request.body);
        QCOMPARE(received.headerCount(QStringLiteral("Content-Type")), 1);
        QCOMPARE(received.header(QStringLiteral("Content-Type")), QStringLiteral("text/plain"));
        QCOMPARE(received.header(QStringLiteral("Accept")), QStringLiteral("application/json"));
        QCOMPARE(received.header(QStringLiteral("X-Team")), QStringLiteral("blue"));
    }

    void headArrivesBeforeTheBodyEnds() {
        FakeModelServer server;
        auto response = FakeModelServer::eventStream({"data: a\n\n", "data: b\n\n"});
        response.holdAfterPieces = 30s;
        server.enqueue(response);

        auto out = std::make_shared<Exchange>();
        run(&m_client, post(server.baseUrl()), TaskHandle(), out, 18);
        QTRY_VERIFY_WITH_TIMEOUT(out->headArrived, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(out->body(), QByteArray("data: a\n\ndata: b\n\n"), 10000);
        // The reader let go after both events: the server sees the close.
        QTRY_VERIFY_WITH_TIMEOUT(out->done, 10000);
        QVERIFY(server.waitForAbandonedStreams(1, 10s));
        QCOMPARE(out->bodyFailure, QString());
    }

    void connectionRefusedFailsBeforeTheHead() {
        quint16 port = 0;
        {
            FakeModelServer closed;
            port = closed.port();
        }
        const auto out = exchange(post(QStringLiteral("http://127.0.0.1:%1/v1").arg(port)));
        QTRY_VERIFY_WITH_TIMEOUT(out->done, 10000);
        QVERIFY(!out->headArrived);
        QVERIFY(!out->failureBeforeHead.isEmpty());
        QVERIFY(out->failureBeforeHead != QStringLiteral("请求超时。"));
    }

    void timeoutBeforeTheHead() {
        FakeModelServer server;
        auto response = FakeModelServer::json(200, "{}");
        response.delayBeforeHead = 3s;
        server.enqueue(response);

        const auto out = exchange(post(server.baseUrl(), 300ms));
        QTRY_VERIFY_WITH_TIMEOUT(out->done, 10000);
        QVERIFY(!out->headArrived);
        QCOMPARE(out->failureBeforeHead, QStringLiteral("请求超时。"));
    }

    void timeoutWhileTheBodyIsRead() {
        FakeModelServer server;
        auto response = FakeModelServer::eventStream({"data: first\n\n"});
        response.holdAfterPieces = 5s;
        server.enqueue(response);

        const auto out = exchange(post(server.baseUrl(), 300ms));
        QTRY_VERIFY_WITH_TIMEOUT(out->done, 10000);
        QVERIFY(out->headArrived);
        QCOMPARE(out->body(), QByteArray("data: first\n\n"));
        QCOMPARE(out->bodyFailure, QStringLiteral("请求超时。"));
    }

    void bodyCutOffFailsTheBody() {
        FakeModelServer server;
        auto response = FakeModelServer::eventStream({"data: first\n\n"});
        // A body that promises more than it sends: a chunked one cut after a
        // whole chunk is now and then taken as complete by Qt itself.
        response.chunked = false;
        response.cutOff = true;
        server.enqueue(response);

        const auto out = exchange(post(server.baseUrl()));
        QTRY_VERIFY_WITH_TIMEOUT(out->done, 10000);
        QVERIFY(out->headArrived);
        QCOMPARE(out->body(), QByteArray("data: first\n\n"));
        QVERIFY(!out->bodyFailure.isEmpty());
        QVERIFY(out->bodyFailure != QStringLiteral("请求超时。"));
        QVERIFY(out->bodyFailure != QStringLiteral("已取消。"));
    }

    void cancellingBeforeTheHeadAbortsTheTransfer() {
        FakeModelServer server;
        auto response = FakeModelServer::eventStream({});
        response.delayBeforeHead = 500ms;
        response.holdAfterPieces = 30s;
        server.enqueue(response);

        const TaskHandle task;
        const auto out = exchange(post(server.baseUrl()), task);
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 10000);
        task.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(out->done, 10000);
        QVERIFY(!out->headArrived);
        QVERIFY(!out->failureBeforeHead.isEmpty());
        QVERIFY(out->failureBeforeHead != QStringLiteral("请求超时。"));
    }

    void cancellingWhileTheBodyIsReadClosesTheConnection() {
        FakeModelServer server;
        auto response = FakeModelServer::eventStream({"data: a\n\n"});
        response.holdAfterPieces = 30s;
        server.enqueue(response);

        const TaskHandle task;
        const auto out = exchange(post(server.baseUrl()), task);
        QTRY_COMPARE_WITH_TIMEOUT(out->chunks.size(), 1, 10000);
        task.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(out->done, 10000);
        QVERIFY(server.waitForAbandonedStreams(1, 10s));
        // Cut short by its caller, the body must not read as complete.
        QVERIFY(!out->bodyFailure.isEmpty());
    }

    void sameOriginRedirectIsFollowedWithTheHeaders() {
        FakeModelServer server;
        auto moved = FakeModelServer::json(307, "moved");
        moved.headers.insert("Location", "/v2/chat/completions");
        server.enqueue(moved);
        server.enqueue(FakeModelServer::json(200, "arrived"));
        HTTPRequest request = post(server.baseUrl(QStringLiteral("/v1/chat/completions")));
        request.setHeader("Authorization", "Bearer secret");

        const auto out = exchange(request);
        QTRY_VERIFY_WITH_TIMEOUT(out->done, 10000);
        QCOMPARE(out->status, std::optional<qint64>(200));
        QCOMPARE(out->body(), QByteArray("arrived"));
        const auto requests = server.requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(1).path, QStringLiteral("/v2/chat/completions"));
        QCOMPARE(requests.at(1).header(QStringLiteral("Authorization")),
                 QStringLiteral("Bearer secret"));
        QCOMPARE(requests.at(1).body, request.body);
    }

    void redirectToAnotherOriginIsNotFollowed_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("302") << 302;
        QTest::newRow("307") << 307;
        QTest::newRow("308") << 308;
    }

    void redirectToAnotherOriginIsNotFollowed() {
        QFETCH(int, status);
        FakeModelServer server;
        FakeModelServer elsewhere;
        elsewhere.setHandler(
            [](const FakeModelServer::Request&) { return FakeModelServer::json(200, "stolen"); });
        auto moved = FakeModelServer::json(status, "moved away");
        moved.headers.insert("Location", elsewhere.baseUrl().toUtf8());
        server.enqueue(moved);
        HTTPRequest request = post(server.baseUrl());
        request.setHeader("Authorization", "Bearer secret");
        request.setHeader("x-api-key", "secret");

        const auto out = exchange(request);
        QTRY_VERIFY_WITH_TIMEOUT(out->done, 10000);
        QCOMPARE(out->failureBeforeHead, QString());
        QCOMPARE(out->status, std::optional<qint64>(status));
        QCOMPARE(out->body(), QByteArray("moved away"));
        QVERIFY(elsewhere.requests().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestURLSessionHTTPClient)
#include "tst_urlsessionhttpclient.moc"
