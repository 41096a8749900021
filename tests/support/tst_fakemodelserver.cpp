#include "support/FakeModelServer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

using namespace std::chrono_literals;

class TestFakeModelServer : public QObject {
    Q_OBJECT

private slots:
    // A stream must reach the client piece by piece, uncompressed, even though
    // Qt asks for gzip.
    void servesChunkedEventStream() {
        FakeModelServer server;
        auto response = FakeModelServer::dataEvents({"one", "two", "[DONE]"});
        response.delayBetweenPieces = 300ms;
        server.enqueue(response);

        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(server.baseUrl(QStringLiteral("/v1/chat/completions"))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply* reply = manager.post(request, QByteArray(R"({"stream":true})"));

        QList<QByteArray> reads;
        QByteArray firstRead;
        connect(reply, &QNetworkReply::readyRead, this, [&] {
            const QByteArray data = reply->readAll();
            if (reads.isEmpty()) {
                firstRead = data;
            }
            reads.append(data);
        });
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();

        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QVERIFY(reply->rawHeader("Content-Type").startsWith("text/event-stream"));
        QCOMPARE(reply->rawHeader("Transfer-Encoding"), QByteArray("chunked"));
        QVERIFY(!reply->hasRawHeader("Content-Encoding"));
        QCOMPARE(reads.join(), QByteArray("data: one\n\ndata: two\n\ndata: [DONE]\n\n"));
        // The pauses between pieces mean the first read cannot hold them all.
        QVERIFY2(reads.size() >= 2, qPrintable(QString::number(reads.size())));
        QCOMPARE(firstRead, QByteArray("data: one\n\n"));

        const auto received = server.lastRequest();
        QCOMPARE(received.method, QStringLiteral("POST"));
        QCOMPARE(received.path, QStringLiteral("/v1/chat/completions"));
        QCOMPARE(received.header(QStringLiteral("content-type")),
                 QStringLiteral("application/json"));
        QCOMPARE(received.body, QByteArray(R"({"stream":true})"));
        reply->deleteLater();
    }

    void scriptedStatusCutOffAndHandler() {
        FakeModelServer server;
        server.enqueue(FakeModelServer::json(401, R"({"error":{"message":"bad key"}})"));
        auto cut = FakeModelServer::json(200, R"({"partial":)");
        cut.cutOff = true;
        server.enqueue(cut);
        server.setHandler([](const FakeModelServer::Request& request) {
            return FakeModelServer::json(200, "echo:" + request.body);
        });

        QNetworkAccessManager manager;
        auto post = [&](const QByteArray& body) {
            QNetworkRequest request(QUrl(server.baseUrl()));
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain"));
            QNetworkReply* reply = manager.post(request, body);
            QEventLoop loop;
            connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
            reply->deleteLater();
            return reply;
        };

        QNetworkReply* unauthorized = post("a");
        QCOMPARE(unauthorized->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
        QCOMPARE(unauthorized->readAll(), QByteArray(R"({"error":{"message":"bad key"}})"));

        QNetworkReply* cutOff = post("b");
        QVERIFY(cutOff->error() != QNetworkReply::NoError);

        QNetworkReply* handled = post("c");
        QCOMPARE(handled->readAll(), QByteArray("echo:c"));
        QCOMPARE(server.requests().size(), 3);
    }

    void noticesAReaderThatLeaves() {
        FakeModelServer server;
        auto slow = FakeModelServer::eventStream({"data: a\n\n"});
        slow.holdAfterPieces = 10s;
        server.enqueue(slow);

        QNetworkAccessManager manager;
        QNetworkReply* reply = manager.post(QNetworkRequest(QUrl(server.baseUrl())), QByteArray());
        QTRY_VERIFY_WITH_TIMEOUT(reply->bytesAvailable() > 0, 10000);
        reply->abort();
        QVERIFY(server.waitForAbandonedStreams(1, 8s));
        reply->deleteLater();
    }
};

QTEST_GUILESS_MAIN(TestFakeModelServer)
#include "tst_fakemodelserver.moc"
