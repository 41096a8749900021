#include "Services/OpenAICompatibleClient.h"

#include "Platform/HTTP/URLSessionHTTPClient.h"
#include "Services/JSONCoding.h"
#include "support/FakeHTTPClient.h"
#include "support/FakeModelServer.h"
#include "support/StreamCollector.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <limits>

using namespace std::chrono_literals;
using MaybeError = std::optional<DeepSeekError>;
Q_DECLARE_METATYPE(MaybeError)
Q_DECLARE_METATYPE(HeaderMap)

namespace {

const QList<DeepSeek::Message> conversation = {
    {"system", "You translate."}, {"user", "Bonjour"}, {"assistant", "Hello"}, {"tool", "x"}};

QJsonObject parsed(const QByteArray& body) {
    return QJsonDocument::fromJson(body).object();
}

QJsonObject expectedBody(bool stream) {
    return parsed(QByteArray(R"({"model":"gpt-test","temperature":0.2,"stream":)") +
                  (stream ? "true" : "false") +
                  R"(,"messages":[{"role":"system","content":"You translate."},)"
                  R"({"role":"user","content":"Bonjour"},{"role":"assistant","content":"Hello"},)"
                  R"({"role":"tool","content":"x"}]})");
}

QByteArray chunk(const QString& content) {
    return QJsonDocument(
               QJsonObject{{"choices",
                            QJsonArray{QJsonObject{{"delta", QJsonObject{{"content", content}}}}}}})
        .toJson(QJsonDocument::Compact);
}

// Shortens every request's timeout so a test need not wait 90 seconds.
class ShortTimeout : public HTTPClientProtocol {
public:
    explicit ShortTimeout(std::chrono::milliseconds timeout)
        : m_timeout(timeout) {}
    QCoro::Task<HTTPDataResult> data(HTTPRequest request, TaskHandle task) override {
        request.timeout = m_timeout;
        return m_inner.data(std::move(request), std::move(task));
    }
    QCoro::Task<HTTPBytesResult> bytes(HTTPRequest request, TaskHandle task) override {
        request.timeout = m_timeout;
        return m_inner.bytes(std::move(request), std::move(task));
    }

private:
    URLSessionHTTPClient m_inner;
    std::chrono::milliseconds m_timeout;
};

OpenAICompatibleClient clientFor(std::shared_ptr<HTTPClientProtocol> http, const QString& url,
                                 const QString& key = QStringLiteral("sk-test"),
                                 HeaderMap headers = {}) {
    return OpenAICompatibleClient{std::move(http), QUrl(url),
                                  [key]() -> std::optional<QString> { return key; },
                                  std::move(headers)};
}

} // namespace

class TestOpenAICompatibleClient : public QObject {
    Q_OBJECT

    std::shared_ptr<URLSessionHTTPClient> m_http = std::make_shared<URLSessionHTTPClient>();

    std::shared_ptr<StreamOutcome> read(const OpenAICompatibleClient& client, int stopAfter = 0,
                                        double temperature = 0.2) {
        auto outcome = std::make_shared<StreamOutcome>();
        collectStream(client.stream(conversation, QStringLiteral("gpt-test"), temperature), outcome,
                      stopAfter);
        return outcome;
    }

    std::shared_ptr<AnswerOutcome> ask(const OpenAICompatibleClient& client,
                                       double temperature = 0.2) {
        auto outcome = std::make_shared<AnswerOutcome>();
        collectAnswer(client.complete(conversation, QStringLiteral("gpt-test"), temperature),
                      outcome);
        return outcome;
    }

private slots:
    void requestOnTheWire_data() {
        QTest::addColumn<bool>("stream");
        QTest::addColumn<QString>("key");
        QTest::addColumn<HeaderMap>("headers");
        QTest::addColumn<HeaderMap>("expectedHeaders");
        QTest::addColumn<QStringList>("absentHeaders");

        for (bool stream : {false, true}) {
            const QString accept = stream ? "text/event-stream" : "application/json";
            const char* mode = stream ? "stream" : "whole";
            QTest::addRow("%s, key", mode) << stream << "sk-test" << HeaderMap{}
                                           << HeaderMap{{"Authorization", "Bearer sk-test"},
                                                        {"Content-Type", "application/json"},
                                                        {"Accept", accept}}
                                           << QStringList{};
            QTest::addRow("%s, key trimmed", mode)
                << stream << " \tsk-test\n"
                << HeaderMap{} << HeaderMap{{"Authorization", "Bearer sk-test"}} << QStringList{};
            QTest::addRow("%s, extra headers replace ours in any case", mode)
                << stream << "sk-test"
                << HeaderMap{{"accept", "x/y"},
                             {"CONTENT-TYPE", "text/plain"},
                             {"authorization", "Token abc"},
                             {"X-Team", "blue"}}
                << HeaderMap{{"Accept", "x/y"},
                             {"Content-Type", "text/plain"},
                             {"Authorization", "Token abc"},
                             {"X-Team", "blue"}}
                << QStringList{};
            QTest::addRow("%s, no key but an authorization header", mode)
                << stream << "" << HeaderMap{{"authorization", "Basic dXNlcg=="}}
                << HeaderMap{{"Authorization", "Basic dXNlcg=="}} << QStringList{};
        }
    }

    void requestOnTheWire() {
        QFETCH(bool, stream);
        QFETCH(QString, key);
        QFETCH(HeaderMap, headers);
        QFETCH(HeaderMap, expectedHeaders);
        FakeModelServer server;
        if (stream) {
            server.enqueue(FakeModelServer::dataEvents({chunk("ok"), "[DONE]"}));
        } else {
            server.enqueue(FakeModelServer::json(
                200, R"({"choices":[{"message":{"role":"assistant","content":"ok"}}]})"));
        }
        const auto client = clientFor(m_http, server.baseUrl(), key, headers);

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
        QCOMPARE(received.path, QStringLiteral("/v1/chat/completions"));
        for (auto it = expectedHeaders.cbegin(); it != expectedHeaders.cend(); ++it) {
            QCOMPARE(received.headerCount(it.key()), 1);
            QCOMPARE(received.header(it.key()), it.value());
        }
        QCOMPARE(parsed(received.body), expectedBody(stream));
    }

    void missingKeyFailsBeforeAnyTransfer_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<HeaderMap>("headers");
        QTest::newRow("empty") << "" << HeaderMap{};
        QTest::newRow("blanks") << " \n " << HeaderMap{};
        QTest::newRow("authorization header empty") << "" << HeaderMap{{"Authorization", ""}};
        QTest::newRow("other header only") << "" << HeaderMap{{"x-api-key", "k"}};
    }

    void missingKeyFailsBeforeAnyTransfer() {
        QFETCH(QString, key);
        QFETCH(HeaderMap, headers);
        auto http = std::make_shared<FakeHTTPClient>();
        const auto client =
            clientFor(http, QStringLiteral("https://api.example.test/v1"), key, headers);
        const auto whole = ask(client);
        const auto streamed = read(client);
        QTRY_VERIFY_WITH_TIMEOUT(whole->done && streamed->ended, 10000);
        QCOMPARE(whole->deepSeekError, MaybeError(DeepSeekError::missingAPIKey()));
        QCOMPARE(streamed->deepSeekError, MaybeError(DeepSeekError::missingAPIKey()));
        QVERIFY(http->requests().isEmpty());
    }

    void endpointAddress_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected");
        QTest::newRow("version") << "https://h.test/v1"
                                 << "https://h.test/v1/chat/completions";
        QTest::newRow("version and slash") << "https://h.test/v1/"
                                           << "https://h.test/v1/chat/completions";
        QTest::newRow("empty path") << "https://h.test"
                                    << "https://h.test/chat/completions";
        QTest::newRow("already there, other case, slash") << "https://h.test/v1/Chat/Completions/"
                                                          << "https://h.test/v1/Chat/Completions/";
        QTest::newRow("query kept") << "https://h.test/v1?api-version=2"
                                    << "https://h.test/v1/chat/completions?api-version=2";
    }

    void endpointAddress() {
        QFETCH(QString, base);
        QFETCH(QString, expected);
        QCOMPARE(OpenAICompatibleClient::endpointURL(QUrl(base)).toString(), expected);
    }

    void requestWaitsNinetySecondsForData() {
        auto http = std::make_shared<FakeHTTPClient>();
        http->enqueue(FakeHTTPClient::answer(200, {"data: [DONE]\n"}));
        const auto outcome = read(clientFor(http, QStringLiteral("https://h.test/v1")));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->ended, 10000);
        QCOMPARE(http->requests().size(), 1);
        QCOMPARE(http->requests().first().timeout, std::chrono::milliseconds(90s));
    }

    void temperatureThatIsNotFiniteIsNotSent() {
        auto http = std::make_shared<FakeHTTPClient>();
        const auto client = clientFor(http, QStringLiteral("https://h.test/v1"));
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const auto whole = ask(client, nan);
        const auto streamed = read(client, 0, nan);
        QTRY_VERIFY_WITH_TIMEOUT(whole->done && streamed->ended, 10000);
        QVERIFY(whole->otherFailed);
        QVERIFY(streamed->otherFailed);
        QVERIFY(!whole->otherFailure.isEmpty());
        QVERIFY(http->requests().isEmpty());
    }

    void wholeAnswers_data() {
        QTest::addColumn<std::optional<qint64>>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<MaybeError>("error");

        const QByteArray html = "<html>\n<h1>Bad gateway</h1>\n</html>\n";
        auto answerBody = [](const char* content) {
            return QByteArray(R"({"choices":[{"message":{"role":"assistant","content":)") +
                   content + "}}]}";
        };
        QTest::newRow("answer") << std::optional<qint64>(200) << answerBody("\"Hello\"") << "Hello"
                                << MaybeError();
        QTest::newRow("a space is an answer")
            << std::optional<qint64>(200) << answerBody("\" \"") << " " << MaybeError();
        QTest::newRow("first choice only")
            << std::optional<qint64>(201)
            << QByteArray(R"({"choices":[{"message":{"role":"a","content":"1"}},)"
                          R"({"message":{"role":"a","content":"2"}}]})")
            << "1" << MaybeError();
        QTest::newRow("empty content") << std::optional<qint64>(200) << answerBody("\"\"") << ""
                                       << MaybeError(DeepSeekError::emptyResponse());
        QTest::newRow("no choices") << std::optional<qint64>(200) << QByteArray(R"({"choices":[]})")
                                    << "" << MaybeError(DeepSeekError::emptyResponse());
        QTest::newRow("199") << std::optional<qint64>(199) << QByteArray() << ""
                             << MaybeError(DeepSeekError::httpStatus(199, QString()));
        QTest::newRow("300") << std::optional<qint64>(300) << QByteArray("pick one") << ""
                             << MaybeError(
                                    DeepSeekError::httpStatus(300, QStringLiteral("pick one")));
        QTest::newRow("401 error object")
            << std::optional<qint64>(401)
            << QByteArray(R"({"error":{"message":"Invalid key","type":"auth","code":"bad_key"}})")
            << ""
            << MaybeError(DeepSeekError::apiError("Invalid key", QStringLiteral("auth"),
                                                  QStringLiteral("bad_key")));
        QTest::newRow("401 plain text")
            << std::optional<qint64>(401) << QByteArray("Unauthorized") << ""
            << MaybeError(DeepSeekError::httpStatus(401, QStringLiteral("Unauthorized")));
        // A proxy's page: its text, not its markup.
        QTest::newRow("500 html") << std::optional<qint64>(500) << html << ""
                                  << MaybeError(DeepSeekError::httpStatus(
                                         500, QStringLiteral("Bad gateway")));
        QTest::newRow("404 empty") << std::optional<qint64>(404) << QByteArray() << ""
                                   << MaybeError(DeepSeekError::httpStatus(404, QString()));
        QTest::newRow("502 not UTF-8") << std::optional<qint64>(502) << QByteArray("\xff\xfe") << ""
                                       << MaybeError(DeepSeekError::httpStatus(502, std::nullopt));
        QTest::newRow("not an HTTP response") << std::optional<qint64>() << QByteArray("x") << ""
                                              << MaybeError(DeepSeekError::invalidResponse());
    }

    void wholeAnswers() {
        QFETCH(std::optional<qint64>, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, answer);
        QFETCH(MaybeError, error);
        auto http = std::make_shared<FakeHTTPClient>();
        auto reply = FakeHTTPClient::answer(0, {body});
        reply.status = status;
        http->enqueue(reply);

        const auto outcome = ask(clientFor(http, QStringLiteral("https://h.test/v1")));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 10000);
        QVERIFY2(outcome->deepSeekError == error, qPrintable(describe(outcome->deepSeekError)));
        QVERIFY(!outcome->otherFailed);
        if (!error) {
            QCOMPARE(outcome->answer, std::optional<QString>(answer));
        }
    }

    void wholeAnswerThatIsNoResponseDocument_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("broken json") << 200 << QByteArray(R"({"choices":[)");
        QTest::newRow("204 empty") << 204 << QByteArray();
        QTest::newRow("content null")
            << 200 << QByteArray(R"({"choices":[{"message":{"role":"a","content":null}}]})");
    }

    void wholeAnswerThatIsNoResponseDocument() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        auto http = std::make_shared<FakeHTTPClient>();
        http->enqueue(FakeHTTPClient::answer(status, {body}));
        const auto outcome = ask(clientFor(http, QStringLiteral("https://h.test/v1")));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 10000);
        QVERIFY(outcome->deepSeekError);
        QCOMPARE(outcome->deepSeekError->kind(), DeepSeekError::Kind::decoding);
        QVERIFY(outcome->deepSeekError->description().startsWith(QStringLiteral("响应解析失败：")));
        QVERIFY(outcome->deepSeekError->text().size() > 0);
    }

    void wholeAnswerThroughTheNetwork() {
        FakeModelServer server;
        server.enqueue(FakeModelServer::json(
            401,
            R"({"error":{"message":"Incorrect API key","type":"invalid_request_error","code":null}})"));
        const auto refused = [] {
            FakeModelServer closed;
            return closed.baseUrl();
        }();

        const auto rejected = ask(clientFor(m_http, server.baseUrl()));
        const auto unreachable = ask(clientFor(m_http, refused));
        QTRY_VERIFY_WITH_TIMEOUT(rejected->done && unreachable->done, 10000);
        QCOMPARE(rejected->deepSeekError,
                 MaybeError(DeepSeekError::apiError(
                     "Incorrect API key", QStringLiteral("invalid_request_error"), std::nullopt)));
        QVERIFY(unreachable->deepSeekError);
        QCOMPARE(unreachable->deepSeekError->kind(), DeepSeekError::Kind::transport);
        QVERIFY(
            unreachable->deepSeekError->description().startsWith(QStringLiteral("网络连接失败：")));
        QVERIFY(unreachable->deepSeekError->text().size() > 0);
    }

    void streamFraming_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("fragments");
        QTest::addColumn<MaybeError>("error");

        const QByteArray hel = "data: " + chunk("Hel") + "\n\n";
        const QByteArray lo = "data: " + chunk("lo") + "\n\n";
        QTest::newRow("done ends at once, even if more follows")
            << hel + lo + "data: [DONE]\n\n" + "data: " + chunk("never") + "\n\n"
            << QStringList{"Hel", "lo"} << MaybeError();
        QTest::newRow("CRLF") << QByteArray(hel + lo).replace("\n", "\r\n") + "data: [DONE]\r\n"
                              << QStringList{"Hel", "lo"} << MaybeError();
        QTest::newRow("lone CR") << QByteArray(hel + lo).replace("\n", "\r") + "data:[DONE]\r"
                                 << QStringList{"Hel", "lo"} << MaybeError();
        QTest::newRow("comments, event and id lines")
            << ": keep-alive\n\nevent: message\nid: 7\n" + hel + "retry: 100\n" + lo
            << QStringList{"Hel", "lo"} << MaybeError();
        QTest::newRow("json across two data lines is skipped")
            << QByteArray("data: {\"choices\":[{\"delta\":\ndata: {\"content\":\"x\"}}]}\n\n") + lo
            << QStringList{"lo"} << MaybeError();
        QTest::newRow("prefix in another case, or missing")
            << "Data: " + chunk("a") + "\n" + chunk("b") + "\n" + "DATA:" + chunk("c") + "\n" + lo
            << QStringList{"lo"} << MaybeError();
        QTest::newRow("undecodable chunks are skipped")
            << "data: {broken\n\ndata: {\"choices\":[{}]}\n\ndata: \n\n" + lo << QStringList{"lo"}
            << MaybeError();
        QTest::newRow("payload padded with spaces and tabs") << " \tdata: \t" + chunk("x") + " \t\n"
                                                             << QStringList{"x"} << MaybeError();
        QTest::newRow("split UTF-8 survives") << "data: " + chunk(QStringLiteral("你好😀")) + "\n"
                                              << QStringList{"你好😀"} << MaybeError();
        QTest::newRow("a space is an answer") << "data: " + chunk(" ") + "\n"
                                              << QStringList{" "} << MaybeError();
        QTest::newRow("two choices, then empty and null contents")
            << QByteArray(
                   R"(data: {"choices":[{"delta":{"content":"a"}},{"delta":{"content":"b"}}]})"
                   "\n"
                   R"(data: {"choices":[{"delta":{"content":""}},{"delta":{"content":null}},)"
                   R"({"delta":{}}]})"
                   "\n"
                   R"(data: {"choices":[]})"
                   "\n")
            << QStringList{"a", "b"} << MaybeError();
        QTest::newRow("ends without done") << hel + lo << QStringList{"Hel", "lo"} << MaybeError();
        QTest::newRow("last line without a line break")
            << hel + "data: " + chunk("end") << QStringList{"Hel", "end"} << MaybeError();
        QTest::newRow("a whole answer is no event stream")
            << QByteArray(R"({"choices":[{"message":{"role":"assistant","content":"Hi"}}]})")
            << QStringList{} << MaybeError();
        QTest::newRow("an error body mid-stream fails it")
            << hel +
                   R"(data: {"error":{"message":"Rate limit reached","type":"requests","code":"rate_limit"}})"
                   "\n\n" +
                   lo
            << QStringList{"Hel"}
            << MaybeError(DeepSeekError::apiError("Rate limit reached", QStringLiteral("requests"),
                                                  QStringLiteral("rate_limit")));
        QTest::newRow("an unreadable error body is skipped")
            << hel +
                   R"(data: {"error":"overloaded"})"
                   "\n"
                   R"(data: {"error":{"code":1}})"
                   "\n" +
                   lo
            << QStringList{"Hel", "lo"} << MaybeError();
    }

    void streamFraming() {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, fragments);
        QFETCH(MaybeError, error);
        for (int size : {1, 7, 0}) {
            auto http = std::make_shared<FakeHTTPClient>();
            QList<QByteArray> pieces;
            for (qsizetype i = 0; size > 0 && i < body.size(); i += size) {
                pieces.append(body.mid(i, size));
            }
            http->enqueue(FakeHTTPClient::answer(200, size > 0 ? pieces : QList<QByteArray>{body}));

            const auto outcome = read(clientFor(http, QStringLiteral("https://h.test/v1")));
            QTRY_VERIFY_WITH_TIMEOUT(outcome->ended, 10000);
            const QString where = QStringLiteral("pieces of %1").arg(size);
            QVERIFY2(outcome->fragments == fragments,
                     qPrintable(where + ": " + outcome->fragments.join('|')));
            QVERIFY2(outcome->deepSeekError == error,
                     qPrintable(where + ": " + describe(outcome->deepSeekError)));
            QVERIFY2(!outcome->otherFailed, qPrintable(outcome->otherFailure));
        }
    }

    void streamFailures_data() {
        QTest::addColumn<std::optional<qint64>>("status");
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<bool>("breaksAfterPieces");
        QTest::addColumn<bool>("failsBeforeHead");
        QTest::addColumn<QStringList>("fragments");
        QTest::addColumn<MaybeError>("error");
        QTest::addColumn<QString>("systemFailure");

        const QByteArray events = "data: " + chunk("a") + "\n\ndata: [DONE]\n\n";
        QTest::newRow("429 with an event stream")
            << std::optional<qint64>(429) << QList<QByteArray>{events.left(10), events.mid(10)}
            << false << false << QStringList{}
            << MaybeError(DeepSeekError::httpStatus(429, QString(events))) << QString();
        QTest::newRow("401 with an error object")
            << std::optional<qint64>(401)
            << QList<QByteArray>{R"({"error":{"message":"bad key","code":"401"}})"} << false
            << false << QStringList{}
            << MaybeError(DeepSeekError::apiError("bad key", std::nullopt, QStringLiteral("401")))
            << QString();
        QTest::newRow("300") << std::optional<qint64>(300) << QList<QByteArray>{} << false << false
                             << QStringList{}
                             << MaybeError(DeepSeekError::httpStatus(300, QString())) << QString();
        QTest::newRow("not an HTTP response")
            << std::optional<qint64>() << QList<QByteArray>{events} << false << false
            << QStringList{} << MaybeError(DeepSeekError::invalidResponse()) << QString();
        QTest::newRow("no connection")
            << std::optional<qint64>(200) << QList<QByteArray>{} << false << true << QStringList{}
            << MaybeError(DeepSeekError::transport(QStringLiteral("Connection refused")))
            << QString();
        QTest::newRow("error body broken off")
            << std::optional<qint64>(500) << QList<QByteArray>{"<html>"} << true << false
            << QStringList{} << MaybeError() << QStringLiteral("Connection closed");
        QTest::newRow("events broken off")
            << std::optional<qint64>(200) << QList<QByteArray>{"data: " + chunk("a") + "\n"} << true
            << false << QStringList{"a"} << MaybeError() << QStringLiteral("Connection closed");
    }

    void streamFailures() {
        QFETCH(std::optional<qint64>, status);
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(bool, breaksAfterPieces);
        QFETCH(bool, failsBeforeHead);
        QFETCH(QStringList, fragments);
        QFETCH(MaybeError, error);
        QFETCH(QString, systemFailure);
        auto http = std::make_shared<FakeHTTPClient>();
        auto reply = FakeHTTPClient::answer(0, pieces);
        reply.status = status;
        if (breaksAfterPieces) {
            reply.failureAfterPieces =
                std::make_exception_ptr(SystemError(QStringLiteral("Connection closed")));
        }
        if (failsBeforeHead) {
            reply.failureBeforeHead =
                std::make_exception_ptr(SystemError(QStringLiteral("Connection refused")));
        }
        http->enqueue(reply);

        const auto outcome = read(clientFor(http, QStringLiteral("https://h.test/v1")));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->ended, 10000);
        QCOMPARE(outcome->fragments, fragments);
        QVERIFY2(outcome->deepSeekError == error, qPrintable(describe(outcome->deepSeekError)));
        // A failure while the body is read reaches the reader unchanged.
        QCOMPARE(outcome->otherFailure, systemFailure);
        QCOMPARE(outcome->otherFailed, !systemFailure.isEmpty());
    }

    void streamThroughTheNetwork() {
        FakeModelServer server;
        auto response = FakeModelServer::dataEvents({chunk("Hel"), chunk("lo"), "[DONE]"});
        response.delayBetweenPieces = 20ms;
        server.enqueue(response);
        const auto outcome = read(clientFor(m_http, server.baseUrl()));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->ended, 10000);
        QCOMPARE(outcome->fragments, QStringList({"Hel", "lo"}));
        QVERIFY(outcome->endedNormally());
    }

    void doneStopsReadingAtOnce() {
        FakeModelServer server;
        auto response = FakeModelServer::dataEvents({chunk("only"), "[DONE]"});
        response.holdAfterPieces = 60s;
        server.enqueue(response);
        const auto outcome = read(clientFor(m_http, server.baseUrl()));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->ended, 10000);
        QCOMPARE(outcome->fragments, QStringList{"only"});
        QVERIFY(outcome->endedNormally());
        QVERIFY(server.waitForAbandonedStreams(1, 10s));
    }

    void bodyCutOffMidStreamFailsUnwrapped() {
        FakeModelServer server;
        auto response = FakeModelServer::dataEvents({chunk("partial")});
        // The body promises more than it sends (a chunked body cut after a
        // whole chunk is now and then taken as complete by Qt itself).
        response.chunked = false;
        response.cutOff = true;
        server.enqueue(response);
        const auto outcome = read(clientFor(m_http, server.baseUrl()));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->ended, 10000);
        QCOMPARE(outcome->fragments, QStringList{"partial"});
        // The system's failure, never wrapped as a model-service error, and
        // said in Chinese.
        QVERIFY2(!outcome->deepSeekError, qPrintable(describe(outcome->deepSeekError)));
        QVERIFY(outcome->otherFailed);
        QCOMPARE(outcome->otherFailure,
                 QStringLiteral("回答未接收完整：服务器关闭了连接。（Connection closed）"));
    }

    void cancellingEndsTheReaderWithoutErrorAndClosesTheConnection_data() {
        QTest::addColumn<QList<QByteArray>>("payloads");
        QTest::addColumn<int>("fragmentsBeforeCancel");
        QTest::newRow("before the first fragment") << QList<QByteArray>{} << 0;
        QTest::newRow("mid-stream") << QList<QByteArray>{chunk("first")} << 1;
    }

    void cancellingEndsTheReaderWithoutErrorAndClosesTheConnection() {
        QFETCH(QList<QByteArray>, payloads);
        QFETCH(int, fragmentsBeforeCancel);
        FakeModelServer server;
        auto response = FakeModelServer::dataEvents(payloads);
        response.holdAfterPieces = 60s;
        server.enqueue(response);

        const TaskHandle readerTask;
        auto stream = clientFor(m_http, server.baseUrl())
                          .stream(conversation, QStringLiteral("gpt-test"), 0.2);
        stream.cancelWith(readerTask);
        auto outcome = std::make_shared<StreamOutcome>();
        collectStream(std::move(stream), outcome);
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(outcome->fragments.size(), fragmentsBeforeCancel, 10000);

        readerTask.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(outcome->ended, 10000);
        QVERIFY(outcome->endedNormally());
        QVERIFY(server.waitForAbandonedStreams(1, 10s));
    }

    void droppingTheReaderMidStreamClosesTheConnection() {
        FakeModelServer server;
        auto response = FakeModelServer::dataEvents({chunk("one"), chunk("two")});
        response.holdAfterPieces = 60s;
        server.enqueue(response);
        const auto outcome = read(clientFor(m_http, server.baseUrl()), 1);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->ended, 10000);
        QCOMPARE(outcome->fragments, QStringList{"one"});
        QVERIFY(outcome->endedNormally());
        QVERIFY(server.waitForAbandonedStreams(1, 10s));
    }

    void timeouts() {
        FakeModelServer server;
        auto slowHead = FakeModelServer::json(200, "{}");
        slowHead.delayBeforeHead = 3s;
        server.enqueue(slowHead);
        auto stalled = FakeModelServer::dataEvents({chunk("first")});
        stalled.holdAfterPieces = 5s;
        server.enqueue(stalled);
        const auto client = clientFor(std::make_shared<ShortTimeout>(300ms), server.baseUrl());

        const auto beforeHead = read(client);
        QTRY_VERIFY_WITH_TIMEOUT(beforeHead->ended, 10000);
        QCOMPARE(beforeHead->deepSeekError,
                 MaybeError(DeepSeekError::transport(QStringLiteral("请求超时。"))));
        QCOMPARE(beforeHead->deepSeekError->description(),
                 QStringLiteral("网络连接失败：请求超时。"));

        const auto whileReading = read(client);
        QTRY_VERIFY_WITH_TIMEOUT(whileReading->ended, 10000);
        QCOMPARE(whileReading->fragments, QStringList{"first"});
        QVERIFY(!whileReading->deepSeekError);
        QCOMPARE(whileReading->otherFailure, QStringLiteral("请求超时。"));
    }
};

QTEST_GUILESS_MAIN(TestOpenAICompatibleClient)
#include "tst_openaicompatibleclient.moc"
