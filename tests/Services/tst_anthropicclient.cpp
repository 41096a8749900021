#include "Services/AnthropicClient.h"

#include "Platform/HTTP/URLSessionHTTPClient.h"
#include "support/FakeHTTPClient.h"
#include "support/FakeModelServer.h"
#include "support/StreamCollector.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace std::chrono_literals;
using MaybeError = std::optional<DeepSeekError>;
using Messages = QList<DeepSeek::Message>;
Q_DECLARE_METATYPE(MaybeError)
Q_DECLARE_METATYPE(HeaderMap)
Q_DECLARE_METATYPE(Messages)

namespace {

QJsonObject parsed(const QByteArray& body) {
    return QJsonDocument::fromJson(body).object();
}

QByteArray textDelta(const QString& text) {
    return "data: " +
           QJsonDocument(
               QJsonObject{{"type", "content_block_delta"},
                           {"index", 0},
                           {"delta", QJsonObject{{"type", "text_delta"}, {"text", text}}}})
               .toJson(QJsonDocument::Compact) +
           "\n\n";
}

AnthropicClient clientFor(std::shared_ptr<HTTPClientProtocol> http, const QString& url,
                          const QString& key = QStringLiteral("sk-ant"), HeaderMap headers = {}) {
    return AnthropicClient{std::move(http), QUrl(url), key, std::move(headers), 1234};
}

} // namespace

class TestAnthropicClient : public QObject {
    Q_OBJECT

    std::shared_ptr<StreamOutcome> read(const AnthropicClient& client,
                                        const Messages& messages = {{"user", "Hi"}}) {
        auto outcome = std::make_shared<StreamOutcome>();
        collectStream(client.stream(messages, QStringLiteral("claude-test"), 0.2), outcome);
        return outcome;
    }

    std::shared_ptr<AnswerOutcome> ask(const AnthropicClient& client,
                                       const Messages& messages = {{"user", "Hi"}}) {
        auto outcome = std::make_shared<AnswerOutcome>();
        collectAnswer(client.complete(messages, QStringLiteral("claude-test"), 0.2), outcome);
        return outcome;
    }

private slots:
    void headersOnTheWire_data() {
        QTest::addColumn<bool>("stream");
        QTest::addColumn<QString>("key");
        QTest::addColumn<HeaderMap>("headers");
        QTest::addColumn<HeaderMap>("expected");
        QTest::addColumn<QStringList>("absent");

        for (bool stream : {false, true}) {
            const char* mode = stream ? "stream" : "whole";
            QTest::addRow("%s, trimmed key", mode)
                << stream << "  sk-ant\n"
                << HeaderMap{}
                << HeaderMap{{"Content-Type", "application/json"},
                             {"Accept", stream ? "text/event-stream" : "application/json"},
                             {"anthropic-version", "2023-06-01"},
                             {"x-api-key", "sk-ant"}}
                << QStringList{"Authorization"};
            QTest::addRow("%s, extra headers replace ours", mode)
                << stream << "sk-ant"
                << HeaderMap{{"Anthropic-Version", "2024-01-01"},
                             {"accept", "*/*"},
                             {"X-Api-Key", "other"}}
                << HeaderMap{{"anthropic-version", "2024-01-01"},
                             {"Accept", "*/*"},
                             {"x-api-key", "other"}}
                << QStringList{};
            QTest::addRow("%s, key of spaces sends none of ours", mode)
                << stream << "   " << HeaderMap{{"Authorization", "Bearer t"}}
                << HeaderMap{{"Authorization", "Bearer t"}} << QStringList{"x-api-key"};
        }
    }

    void headersOnTheWire() {
        QFETCH(bool, stream);
        QFETCH(QString, key);
        QFETCH(HeaderMap, headers);
        QFETCH(HeaderMap, expected);
        QFETCH(QStringList, absent);
        FakeModelServer server;
        if (stream) {
            server.enqueue(FakeModelServer::eventStream(
                {textDelta("ok"), "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n"}));
        } else {
            server.enqueue(
                FakeModelServer::json(200, R"({"content":[{"type":"text","text":"ok"}]})"));
        }
        const auto client = clientFor(std::make_shared<URLSessionHTTPClient>(),
                                      server.baseUrl(QStringLiteral("/v1/messages")), key, headers);
        if (stream) {
            const auto outcome = read(client);
            QTRY_VERIFY_WITH_TIMEOUT(outcome->ended, 10000);
            QCOMPARE(outcome->fragments, QStringList{"ok"});
        } else {
            const auto outcome = ask(client);
            QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 10000);
            QCOMPARE(outcome->answer, std::optional<QString>("ok"));
        }
        const auto received = server.lastRequest();
        QCOMPARE(received.method, QStringLiteral("POST"));
        QCOMPARE(received.path, QStringLiteral("/v1/messages"));
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            QCOMPARE(received.headerCount(it.key()), 1);
            QCOMPARE(received.header(it.key()), it.value());
        }
        for (const QString& name : absent) {
            QCOMPARE(received.headerCount(name), 0);
        }
        QCOMPARE(parsed(received.body).value("stream").toBool(!stream), stream);
    }

    void body_data() {
        QTest::addColumn<Messages>("messages");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("no system message")
            << Messages{{"user", "Hi"}}
            << QByteArray(R"({"model":"claude-test","max_tokens":1234,"temperature":0.2,)"
                          R"("stream":false,"messages":[{"role":"user","content":"Hi"}]})");
        QTest::newRow("one empty system message is not sent")
            << Messages{{"system", ""}, {"user", "Hi"}}
            << QByteArray(R"({"model":"claude-test","max_tokens":1234,"temperature":0.2,)"
                          R"("stream":false,"messages":[{"role":"user","content":"Hi"}]})");
        QTest::newRow("system messages joined, roles filtered")
            << Messages{{"system", "One."},     {"user", "Hi"},       {"System", "not sent"},
                        {"assistant", "Hello"}, {"tool", "not sent"}, {"system", "Two."},
                        {"user", "Again"}}
            << QByteArray(
                   R"({"model":"claude-test","max_tokens":1234,"temperature":0.2,)"
                   R"("stream":false,"system":"One.\n\nTwo.","messages":[)"
                   R"({"role":"user","content":"Hi"},{"role":"assistant","content":"Hello"},)"
                   R"({"role":"user","content":"Again"}]})");
        QTest::newRow("two empty system messages are two line feeds")
            << Messages{{"system", ""}, {"system", ""}}
            << QByteArray(R"({"model":"claude-test","max_tokens":1234,"temperature":0.2,)"
                          R"("stream":false,"system":"\n\n","messages":[]})");
    }

    void body() {
        QFETCH(Messages, messages);
        QFETCH(QByteArray, expected);
        auto http = std::make_shared<FakeHTTPClient>();
        http->enqueue(
            FakeHTTPClient::answer(200, {R"({"content":[{"type":"text","text":"ok"}]})"}));
        const auto outcome =
            ask(clientFor(http, QStringLiteral("https://h.test/v1/messages")), messages);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 10000);
        QCOMPARE(http->requests().size(), 1);
        const HTTPRequest request = http->requests().first();
        QCOMPARE(request.url.toString(), QStringLiteral("https://h.test/v1/messages"));
        QCOMPARE(request.timeout, std::chrono::milliseconds(90s));
        QCOMPARE(parsed(request.body), parsed(expected));
    }

    void wholeAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<MaybeError>("error");

        QTest::newRow("text blocks joined, others skipped")
            << 200
            << QByteArray(
                   R"({"content":[{"type":"text","text":"Hel"},{"type":"tool_use","id":"x"},)"
                   R"({"type":"text","text":null},{"type":"text","text":"lo "}]})")
            << "Hello " << MaybeError();
        QTest::newRow("only other blocks")
            << 200 << QByteArray(R"({"content":[{"type":"thinking","thinking":"hm"}]})") << ""
            << MaybeError(DeepSeekError::emptyResponse());
        QTest::newRow("error object")
            << 529
            << QByteArray(
                   R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})")
            << ""
            << MaybeError(DeepSeekError::apiError("Overloaded", QStringLiteral("overloaded_error"),
                                                  std::nullopt));
        QTest::newRow("error object without type")
            << 400 << QByteArray(R"({"error":{"message":"bad"}})") << ""
            << MaybeError(DeepSeekError::apiError("bad", std::nullopt, std::nullopt));
        QTest::newRow("other body")
            << 403 << QByteArray("Forbidden\n") << ""
            << MaybeError(DeepSeekError::httpStatus(403, QStringLiteral("Forbidden\n")));
        QTest::newRow("a code is never read")
            << 400 << QByteArray(R"({"error":{"message":"m","code":5}})") << ""
            << MaybeError(DeepSeekError::apiError("m", std::nullopt, std::nullopt));
        QTest::newRow("error that is no object")
            << 500 << QByteArray(R"({"error":"down"})") << ""
            << MaybeError(DeepSeekError::httpStatus(500, QStringLiteral(R"({"error":"down"})")));
    }

    void wholeAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, answer);
        QFETCH(MaybeError, error);
        auto http = std::make_shared<FakeHTTPClient>();
        http->enqueue(FakeHTTPClient::answer(status, {body}));
        const auto outcome = ask(clientFor(http, QStringLiteral("https://h.test/v1/messages")));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 10000);
        QVERIFY2(outcome->deepSeekError == error, qPrintable(describe(outcome->deepSeekError)));
        if (!error) {
            QCOMPARE(outcome->answer, std::optional<QString>(answer));
        }
    }

    void wholeAnswerThatDoesNotDecode_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("204 empty") << 204 << QByteArray();
        QTest::newRow("no content") << 200 << QByteArray(R"({"id":"msg"})");
        QTest::newRow("block without type") << 200 << QByteArray(R"({"content":[{"text":"a"}]})");
    }

    void wholeAnswerThatDoesNotDecode() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        auto http = std::make_shared<FakeHTTPClient>();
        http->enqueue(FakeHTTPClient::answer(status, {body}));
        const auto outcome = ask(clientFor(http, QStringLiteral("https://h.test/v1/messages")));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 10000);
        QVERIFY(outcome->deepSeekError);
        QCOMPARE(outcome->deepSeekError->kind(), DeepSeekError::Kind::decoding);
    }

    void streamEvents_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("fragments");
        QTest::addColumn<MaybeError>("error");

        const QByteArray start =
            "event: message_start\ndata: {\"type\":\"message_start\",\"message\":{}}\n\n"
            "event: content_block_start\n"
            "data: "
            "{\"type\":\"content_block_start\",\"index\":0,\"content_block\":{\"type\":\"text\","
            "\"text\":\"\"}}\n\n";
        const QByteArray stop = "event: message_stop\r\ndata: {\"type\":\"message_stop\"}\r\n\r\n";
        QTest::newRow("deltas until message_stop, nothing after")
            << 200
            << start + textDelta("Hel") + textDelta(QStringLiteral("lo 你好")) + stop +
                   textDelta("never")
            << QStringList{"Hel", QStringLiteral("lo 你好")} << MaybeError();
        QTest::newRow("ping, unknown events, other deltas, empty text")
            << 200
            << "event: ping\ndata: {\"type\": \"ping\"}\n\n" + textDelta("a") +
                   "data: "
                   "{\"type\":\"content_block_delta\",\"delta\":{\"type\":\"input_json_delta\","
                   "\"partial_json\":\"{\"}}\n" +
                   textDelta("") + "data: {\"type\":\"future_event\",\"x\":1}\n" +
                   "data: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"end_turn\"}}\n" +
                   textDelta(" ")
            << QStringList{"a", " "} << MaybeError();
        QTest::newRow("done is skipped, not an end")
            << 200 << textDelta("a") + "data: [DONE]\n\n" + textDelta("b") << QStringList{"a", "b"}
            << MaybeError();
        QTest::newRow("unreadable events are skipped")
            << 200
            << textDelta("a") + "data: {broken\n" +
                   "data: {\"delta\":{\"type\":\"text_delta\"}}\n" +
                   "data: {\"type\":\"content_block_delta\",\"delta\":{\"text\":\"x\"}}\n" +
                   "data: {\"type\":\"error\",\"error\":{\"type\":\"t\"}}\n" + textDelta("b")
            << QStringList{"a", "b"} << MaybeError();
        QTest::newRow("error event without an error object is ignored")
            << 200 << textDelta("a") + "data: {\"type\":\"error\"}\n" + textDelta("b")
            << QStringList{"a", "b"} << MaybeError();
        QTest::newRow("error event fails the stream")
            << 200
            << textDelta("a") +
                   "event: error\ndata: "
                   "{\"type\":\"error\",\"error\":{\"type\":\"overloaded_error\",\"message\":"
                   "\"Overloaded\"}}\n\n" +
                   textDelta("b")
            << QStringList{"a"}
            << MaybeError(DeepSeekError::apiError("Overloaded", QStringLiteral("overloaded_error"),
                                                  std::nullopt));
        QTest::newRow("ends without message_stop")
            << 200 << textDelta("a") << QStringList{"a"} << MaybeError();
        QTest::newRow("429 event stream is mapped whole")
            << 429 << textDelta("a") + stop << QStringList{}
            << MaybeError(DeepSeekError::httpStatus(429, QString(textDelta("a") + stop)));
        QTest::newRow("error body")
            << 401
            << QByteArray(
                   R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})")
            << QStringList{}
            << MaybeError(DeepSeekError::apiError(
                   "invalid x-api-key", QStringLiteral("authentication_error"), std::nullopt));
    }

    void streamEvents() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, fragments);
        QFETCH(MaybeError, error);
        for (int size : {1, 5, 0}) {
            auto http = std::make_shared<FakeHTTPClient>();
            QList<QByteArray> pieces;
            for (qsizetype i = 0; size > 0 && i < body.size(); i += size) {
                pieces.append(body.mid(i, size));
            }
            http->enqueue(
                FakeHTTPClient::answer(status, size > 0 ? pieces : QList<QByteArray>{body}));
            const auto outcome =
                read(clientFor(http, QStringLiteral("https://h.test/v1/messages")));
            QTRY_VERIFY_WITH_TIMEOUT(outcome->ended, 10000);
            const QString where = QStringLiteral("pieces of %1").arg(size);
            QVERIFY2(outcome->fragments == fragments,
                     qPrintable(where + ": " + outcome->fragments.join('|')));
            QVERIFY2(outcome->deepSeekError == error,
                     qPrintable(where + ": " + describe(outcome->deepSeekError)));
            QVERIFY2(!outcome->otherFailed, qPrintable(outcome->otherFailure));
        }
    }

    void droppingTheReaderMidStreamClosesTheConnection() {
        FakeModelServer server;
        auto response = FakeModelServer::eventStream({textDelta("one")});
        response.holdAfterPieces = 60s;
        server.enqueue(response);
        const auto client = clientFor(std::make_shared<URLSessionHTTPClient>(),
                                      server.baseUrl(QStringLiteral("/v1/messages")));
        auto outcome = std::make_shared<StreamOutcome>();
        collectStream(client.stream({{"user", "Hi"}}, QStringLiteral("claude-test"), 0.2), outcome,
                      1);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->ended, 10000);
        QCOMPARE(outcome->fragments, QStringList{"one"});
        QVERIFY(outcome->endedNormally());
        QVERIFY(server.waitForAbandonedStreams(1, 10s));
    }
};

QTEST_GUILESS_MAIN(TestAnthropicClient)
#include "tst_anthropicclient.moc"
