#include "Services/ModelClient.h"

#include "Platform/HTTP/URLSessionHTTPClient.h"
#include "Services/KeychainStore.h"
#include "support/FakeModelClient.h"
#include "support/FakeModelServer.h"
#include "support/MemoryKeychain.h"
#include "support/StreamCollector.h"
#include "support/TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

using namespace std::chrono_literals;
using MaybeError = std::optional<DeepSeekError>;
Q_DECLARE_METATYPE(MaybeError)
Q_DECLARE_METATYPE(ModelAPIConfiguration)
Q_DECLARE_METATYPE(HeaderMap)

namespace {

const QList<DeepSeek::Message> question = {{"system", "Be brief."}, {"user", "Hi"}};

QByteArray chunk(const QString& content) {
    return QJsonDocument(
               QJsonObject{{"choices",
                            QJsonArray{QJsonObject{{"delta", QJsonObject{{"content", content}}}}}}})
        .toJson(QJsonDocument::Compact);
}

ModelAPIConfiguration openAI(const FakeModelServer& server) {
    ModelAPIConfiguration configuration;
    configuration.standard = ModelAPIStandard::openAICompatible;
    configuration.connectionURL = server.baseUrl();
    configuration.apiKey = QStringLiteral("sk-open");
    configuration.model = QStringLiteral("gpt-test");
    configuration.maxOutputTokens = 777;
    return configuration;
}

ModelAPIConfiguration anthropic(const FakeModelServer& server) {
    ModelAPIConfiguration configuration = openAI(server);
    configuration.standard = ModelAPIStandard::anthropic;
    configuration.apiKey = QStringLiteral(" sk-ant ");
    configuration.model = QStringLiteral("claude-test");
    configuration.customHeaders = {{QStringLiteral(" X-Team "), QStringLiteral(" blue ")}};
    return configuration;
}

// Text that does not compress to nothing (a proxy's page is not one line
// repeated): hex digits from a fixed seed.
QByteArray noise(qsizetype size) {
    static const char digits[] = "0123456789abcdef";
    QRandomGenerator random(7);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = digits[random.bounded(16)];
    }
    return bytes;
}

const QByteArray errorObjectHead =
    "{\"error\":{\"type\":\"server_error\",\"message\":\"Bad gateway: ";

// An error answer of `size` bytes, written in pieces of 16 KB 10 ms apart:
// an HTML page of a proxy, or an error object with a message that long.
FakeModelServer::Response largeErrorBody(const QString& format, qsizetype size) {
    QByteArray body;
    QByteArray contentType;
    if (format == QLatin1String("html")) {
        const QByteArray head =
            "<!DOCTYPE html><html><head><title>502 Bad Gateway</title><style>body{margin:0}"
            "</style></head><body><h1>502 Bad Gateway</h1>\n";
        const QByteArray text = noise(size);
        body = head;
        for (qsizetype at = 0; body.size() < size; at += 64) {
            body += "<p class=\"trace\">upstream " + text.mid(at, 64) + "</p>\n";
        }
        body.truncate(size - 14);
        body += "</body></html>";
        contentType = "text/html; charset=utf-8";
    } else {
        const QByteArray head = errorObjectHead;
        const QByteArray tail = "\"}}";
        body = head + noise(size - head.size() - tail.size()) + tail;
        contentType = "application/json";
    }
    FakeModelServer::Response response;
    response.status = 502;
    response.contentType = contentType;
    response.chunked = true;
    for (qsizetype at = 0; at < body.size(); at += 16 * 1024) {
        response.pieces.append(body.mid(at, 16 * 1024));
    }
    response.delayBetweenPieces = 10ms;
    response.compressed = false;
    return response;
}

// Set in the copy of this test that quits while the keyring keeps a request
// waiting.
bool isQuittingChild() {
    return qEnvironmentVariableIsSet("ZELTO_QUIT_WHILE_KEYRING_WAITS");
}

// A provider that counts its calls and where they ran.
struct CountingProvider {
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> onMainThread = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<QMutex> mutex = std::make_shared<QMutex>();
    std::shared_ptr<ModelAPIConfiguration> configuration =
        std::make_shared<ModelAPIConfiguration>();

    void set(const ModelAPIConfiguration& value) const {
        QMutexLocker lock(mutex.get());
        *configuration = value;
    }

    ConfigurationProvider provider() const {
        return [state = *this]() {
            state.calls->fetch_add(1);
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                *state.onMainThread = true;
            }
            QMutexLocker lock(state.mutex.get());
            return *state.configuration;
        };
    }
};

} // namespace

class TestModelClient : public QObject {
    Q_OBJECT

    std::shared_ptr<URLSessionHTTPClient> m_http = std::make_shared<URLSessionHTTPClient>();

private slots:
    void providerIsAskedOncePerRequestAfterStreamReturns() {
        FakeModelServer server;
        server.enqueue(FakeModelServer::dataEvents({chunk("one"), "[DONE]"}));
        server.enqueue(FakeModelServer::json(
            200, R"({"choices":[{"message":{"role":"assistant","content":"two"}}]})"));
        CountingProvider counting;
        counting.set(openAI(server));
        const ModelClient client(m_http, counting.provider());

        auto streamed = std::make_shared<StreamOutcome>();
        auto stream = client.stream(question, 0.2);
        QCOMPARE(counting.calls->load(), 0);
        collectStream(std::move(stream), streamed);
        QTRY_VERIFY_WITH_TIMEOUT(streamed->ended, 10000);
        QCOMPARE(streamed->fragments, QStringList{"one"});
        QCOMPARE(counting.calls->load(), 1);

        auto whole = std::make_shared<AnswerOutcome>();
        collectAnswer(client.complete(question, 0.0), whole);
        QTRY_VERIFY_WITH_TIMEOUT(whole->done, 10000);
        QCOMPARE(whole->answer, std::optional<QString>("two"));
        QCOMPARE(counting.calls->load(), 2);
        // The keyring read behind the default provider may block.
        QVERIFY(!counting.onMainThread->load());
    }

    void invalidConfigurationReachesTheReaderWithoutAConnection_data() {
        QTest::addColumn<ModelAPIConfiguration>("configuration");
        QTest::addColumn<MaybeError>("error");

        FakeModelServer unused;
        const ModelAPIConfiguration valid = openAI(unused);
        ModelAPIConfiguration noKey = valid;
        noKey.apiKey = QStringLiteral("  ");
        ModelAPIConfiguration noModel = valid;
        noModel.model = QStringLiteral(" ");
        ModelAPIConfiguration badURL = valid;
        badURL.connectionURL = QStringLiteral("ftp://h.test/v1");
        ModelAPIConfiguration badHeader = valid;
        badHeader.customHeaders = {{QStringLiteral("X:Bad"), QStringLiteral("v")}};
        ModelAPIConfiguration badLimit = anthropic(unused);
        badLimit.maxOutputTokens = 0;

        QTest::newRow("no key") << noKey << MaybeError(DeepSeekError::missingAPIKey());
        QTest::newRow("no model") << noModel << MaybeError(DeepSeekError::missingModel());
        QTest::newRow("bad address") << badURL << MaybeError(DeepSeekError::invalidConnectionURL());
        QTest::newRow("bad header")
            << badHeader << MaybeError(DeepSeekError::invalidHeader(QStringLiteral("X:Bad")));
        QTest::newRow("token limit")
            << badLimit << MaybeError(DeepSeekError::invalidMaxOutputTokens());
    }

    void invalidConfigurationReachesTheReaderWithoutAConnection() {
        QFETCH(ModelAPIConfiguration, configuration);
        QFETCH(MaybeError, error);
        FakeModelServer server;
        const bool keepsAddress = configuration.connectionURL.startsWith(QLatin1String("http"));
        if (keepsAddress) {
            configuration.connectionURL = server.baseUrl();
        }
        const ModelClient client(m_http, [configuration]() { return configuration; });

        auto streamed = std::make_shared<StreamOutcome>();
        collectStream(client.stream(question, 0.2), streamed);
        auto whole = std::make_shared<AnswerOutcome>();
        collectAnswer(client.complete(question, 0.2), whole);
        QTRY_VERIFY_WITH_TIMEOUT(streamed->ended && whole->done, 10000);
        QVERIFY2(streamed->deepSeekError == error, qPrintable(describe(streamed->deepSeekError)));
        QVERIFY2(whole->deepSeekError == error, qPrintable(describe(whole->deepSeekError)));
        QVERIFY(streamed->fragments.isEmpty());
        QVERIFY(server.requests().isEmpty());
    }

    void providerFailureReachesTheReaderUnchanged() {
        const ModelClient client(m_http, []() -> ModelAPIConfiguration {
            throw SystemError(QStringLiteral("钥匙串不可用"));
        });
        auto streamed = std::make_shared<StreamOutcome>();
        collectStream(client.stream(question, 0.2), streamed);
        QTRY_VERIFY_WITH_TIMEOUT(streamed->ended, 10000);
        QCOMPARE(streamed->otherFailure, QStringLiteral("钥匙串不可用"));
    }

    // An error body is read up to 64 KB and the transfer then aborted; an
    // HTML page is reduced to its text and the message cut to what the
    // error line shows, whatever the protocol and whether streamed or not.
    // The event loop keeps answering while the body is served.
    void largeErrorBodies_data() {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<bool>("streamed");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("size");

        for (const char* protocol : {"openai", "anthropic"}) {
            for (const bool streamed : {true, false}) {
                for (const char* format : {"html", "json"}) {
                    for (const int size : {64 * 1024, 2 * 1024 * 1024, 10 * 1024 * 1024}) {
                        QTest::addRow("%s %s %s %d KB", protocol, streamed ? "stream" : "whole",
                                      format, size / 1024)
                            << QString::fromLatin1(protocol) << streamed
                            << QString::fromLatin1(format) << size;
                    }
                }
            }
        }
    }

    void largeErrorBodies() {
        QFETCH(QString, protocol);
        QFETCH(bool, streamed);
        QFETCH(QString, format);
        QFETCH(int, size);
        FakeModelServer server;
        server.enqueue(largeErrorBody(format, size));
        ModelAPIConfiguration configuration =
            protocol == QLatin1String("openai") ? openAI(server) : anthropic(server);
        const ModelClient client(m_http, [configuration]() { return configuration; });

        int ticksWhileServed = 0;
        QTimer ticks;
        ticks.setInterval(1);
        connect(&ticks, &QTimer::timeout, this,
                [&] { ticksWhileServed += server.isServingBody() ? 1 : 0; });
        ticks.start();

        std::optional<DeepSeekError> error;
        if (streamed) {
            auto outcome = std::make_shared<StreamOutcome>();
            collectStream(client.stream(question, 0.2), outcome);
            QTRY_VERIFY_WITH_TIMEOUT(outcome->ended, 30000);
            QVERIFY(outcome->fragments.isEmpty());
            error = outcome->deepSeekError;
        } else {
            auto outcome = std::make_shared<AnswerOutcome>();
            collectAnswer(client.complete(question, 0.2), outcome);
            QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 30000);
            error = outcome->deepSeekError;
        }
        QVERIFY2(error.has_value(), "the answer must fail");
        const QString description = error->description();
        const bool cut = size > 64 * 1024;
        if (format == QLatin1String("html")) {
            QCOMPARE(error->kind(), DeepSeekError::Kind::httpStatus);
            QVERIFY2(description.startsWith(QStringLiteral("请求失败（HTTP 502）：502 Bad Gateway\n"
                                                           "upstream ")),
                     qPrintable(description.left(200)));
            QVERIFY2(!description.contains(QLatin1Char('<')), qPrintable(description.left(200)));
        } else if (cut) {
            // Cut, the object no longer reads: its text is shown.
            QCOMPARE(error->kind(), DeepSeekError::Kind::httpStatus);
            QVERIFY2(description.startsWith(QStringLiteral("请求失败（HTTP 502）：") +
                                            QString::fromUtf8(errorObjectHead)),
                     qPrintable(description.left(200)));
        } else {
            QCOMPARE(error->kind(), DeepSeekError::Kind::apiError);
            QVERIFY2(description.startsWith(QStringLiteral("Bad gateway: ")),
                     qPrintable(description.left(200)));
        }
        QVERIFY2(description.endsWith(QChar(0x2026)), qPrintable(description.right(50)));
        QVERIFY2(description.size() <= DeepSeekError::shownTextLimit + 20,
                 qPrintable(QString::number(description.size())));
        if (cut) {
            // The rest of the body is never read: the server sees the
            // connection go before it could write it all.
            QVERIFY(server.waitForAbandonedStreams(1, 10s));
        }
        QVERIFY2(ticksWhileServed > 0, "no timer fired while the body was served");
    }

    // A service (or proxy) that echoes what authenticated the request in
    // its error: the key and the extra headers' values never reach the
    // error's text, whichever way the error comes.
    void echoedSecretsAreHidden_data() {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<bool>("streamed");
        QTest::addColumn<QString>("answer"); // how the service fails
        QTest::addColumn<HeaderMap>("headers");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QStringList>("kept");

        const QString key = QStringLiteral("sk-proj-Zx81kQ2mWv");
        const HeaderMap team{{QStringLiteral("X-Team-Token"), QStringLiteral("team-7781-secret")}};
        QTest::newRow("openai stream, 401 object with the Bearer header")
            << "openai" << true << "401 object" << HeaderMap() << key
            << QStringList{key, "Bearer " + key} << QStringList{"Incorrect API key"};
        QTest::newRow("openai whole, 401 plain text")
            << "openai" << false << "401 text" << HeaderMap() << key << QStringList{key}
            << QStringList{"Incorrect API key"};
        QTest::newRow("openai stream, error object inside a 200 stream")
            << "openai" << true << "200 stream error" << team << key
            << QStringList{key, "team-7781-secret"} << QStringList{"Incorrect API key"};
        QTest::newRow("anthropic stream, error event")
            << "anthropic" << true << "200 stream error" << team << key
            << QStringList{key, "team-7781-secret"} << QStringList{"Incorrect API key"};
        QTest::newRow("anthropic whole, 403 page")
            << "anthropic" << false << "403 html" << team << key
            << QStringList{key, "team-7781-secret"} << QStringList{"Incorrect API key"};
        // Only the credential of a custom Authorization header comes back.
        QTest::newRow("custom Authorization header, its token alone echoed")
            << "openai" << true << "401 token only"
            << HeaderMap{{QStringLiteral("Authorization"), QStringLiteral("Bearer tok-55aa66bb")}}
            << QString() << QStringList{"tok-55aa66bb"} << QStringList{"Incorrect API key"};
        // A value that short would blot out ordinary text.
        QTest::newRow("a three-letter header value stays")
            << "openai" << false << "401 text" << HeaderMap{{QStringLiteral("X-Tier"), "pro"}}
            << key << QStringList{key} << QStringList{"X-Tier=pro"};
    }

    void echoedSecretsAreHidden() {
        QFETCH(QString, protocol);
        QFETCH(bool, streamed);
        QFETCH(QString, answer);
        QFETCH(HeaderMap, headers);
        QFETCH(QString, key);
        QFETCH(QStringList, hidden);
        QFETCH(QStringList, kept);
        FakeModelServer server;
        const bool anthropicProtocol = protocol == QLatin1String("anthropic");
        server.setHandler([answer, anthropicProtocol](const FakeModelServer::Request& request) {
            QString echoed = request.header(QStringLiteral("Authorization"));
            if (anthropicProtocol) {
                echoed = request.header(QStringLiteral("x-api-key"));
            }
            QStringList extra;
            for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it) {
                if (it.key().startsWith(QLatin1String("x-t"))) {
                    extra.append(QStringLiteral("%1=%2").arg(it.key(), it.value()));
                }
            }
            if (answer == QLatin1String("401 token only")) {
                echoed = echoed.section(QLatin1Char(' '), 1);
            }
            const QString message =
                QStringLiteral("Incorrect API key provided: %1 (%2)")
                    .arg(echoed, extra.join(QLatin1Char(' ')))
                    .replace(QStringLiteral("x-tier"), QStringLiteral("X-Tier"));
            const QByteArray object =
                QJsonDocument(
                    QJsonObject{{"error", QJsonObject{{"message", message},
                                                      {"type", "invalid_request_error"}}}})
                    .toJson(QJsonDocument::Compact);
            if (answer == QLatin1String("401 text")) {
                FakeModelServer::Response text = FakeModelServer::json(401, message.toUtf8());
                text.contentType = "text/plain";
                return text;
            }
            if (answer == QLatin1String("403 html")) {
                FakeModelServer::Response page =
                    FakeModelServer::json(403, "<html><body><h1>Forbidden</h1><p>" +
                                                   message.toUtf8() + "</p></body></html>");
                page.contentType = "text/html";
                return page;
            }
            if (answer == QLatin1String("200 stream error")) {
                if (anthropicProtocol) {
                    QJsonObject event = QJsonDocument::fromJson(object).object();
                    event.insert("type", "error");
                    return FakeModelServer::dataEvents(
                        {QJsonDocument(event).toJson(QJsonDocument::Compact)});
                }
                return FakeModelServer::dataEvents({object});
            }
            return FakeModelServer::json(401, object);
        });
        ModelAPIConfiguration configuration =
            anthropicProtocol ? anthropic(server) : openAI(server);
        configuration.apiKey = key;
        configuration.customHeaders = headers;
        const ModelClient client(m_http, [configuration]() { return configuration; });

        std::optional<DeepSeekError> error;
        if (streamed) {
            auto outcome = std::make_shared<StreamOutcome>();
            collectStream(client.stream(question, 0.2), outcome);
            QTRY_VERIFY_WITH_TIMEOUT(outcome->ended, 10000);
            error = outcome->deepSeekError;
        } else {
            auto outcome = std::make_shared<AnswerOutcome>();
            collectAnswer(client.complete(question, 0.2), outcome);
            QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 10000);
            error = outcome->deepSeekError;
        }
        QVERIFY2(error.has_value(), "the answer must fail");
        const QString description = error->description();
        for (const QString& secret : hidden) {
            QVERIFY2(!description.contains(secret), qPrintable(description));
        }
        QVERIFY2(description.contains(QStringLiteral("••••")), qPrintable(description));
        for (const QString& text : kept) {
            QVERIFY2(description.contains(text), qPrintable(description));
        }
    }

    void eachRequestSpeaksTheConfiguredProtocol() {
        FakeModelServer server;
        server.enqueue(FakeModelServer::dataEvents({chunk("open"), "[DONE]"}));
        server.enqueue(
            FakeModelServer::eventStream({"data: "
                                          "{\"type\":\"content_block_delta\",\"delta\":{\"type\":"
                                          "\"text_delta\",\"text\":\"ant\"}}\n\n",
                                          "data: {\"type\":\"message_stop\"}\n\n"}));
        CountingProvider counting;
        counting.set(openAI(server));
        const ModelClient client(m_http, counting.provider());

        auto first = std::make_shared<StreamOutcome>();
        collectStream(client.stream(question, 0.2), first);
        QTRY_VERIFY_WITH_TIMEOUT(first->ended, 10000);
        // Saved between two requests: the next one uses it.
        counting.set(anthropic(server));
        auto second = std::make_shared<StreamOutcome>();
        collectStream(client.stream(question, 0.2), second);
        QTRY_VERIFY_WITH_TIMEOUT(second->ended, 10000);

        QCOMPARE(first->fragments, QStringList{"open"});
        QCOMPARE(second->fragments, QStringList{"ant"});
        const auto requests = server.requests();
        QCOMPARE(requests.size(), 2);
        const QJsonObject openBody = QJsonDocument::fromJson(requests.at(0).body).object();
        QCOMPARE(requests.at(0).path, QStringLiteral("/v1/chat/completions"));
        QCOMPARE(requests.at(0).header("Authorization"), QStringLiteral("Bearer sk-open"));
        QCOMPARE(openBody.value("model").toString(), QStringLiteral("gpt-test"));
        QVERIFY(!openBody.contains("max_tokens"));
        QCOMPARE(openBody.value("messages").toArray().size(), 2);

        const QJsonObject antBody = QJsonDocument::fromJson(requests.at(1).body).object();
        QCOMPARE(requests.at(1).path, QStringLiteral("/v1/messages"));
        QCOMPARE(requests.at(1).header("x-api-key"), QStringLiteral("sk-ant"));
        QCOMPARE(requests.at(1).header("X-Team"), QStringLiteral("blue"));
        QCOMPARE(requests.at(1).headerCount("Authorization"), 0);
        QCOMPARE(antBody.value("model").toString(), QStringLiteral("claude-test"));
        QCOMPARE(antBody.value("max_tokens").toInteger(), 777);
        QCOMPARE(antBody.value("system").toString(), QStringLiteral("Be brief."));
    }

    void twoConcurrentRequestsStayApart() {
        FakeModelServer server;
        server.setHandler([](const FakeModelServer::Request& request) {
            const QString who = QJsonDocument::fromJson(request.body)
                                    .object()
                                    .value("messages")
                                    .toArray()
                                    .last()
                                    .toObject()
                                    .value("content")
                                    .toString();
            QList<QByteArray> payloads;
            for (int i = 0; i < 5; ++i) {
                payloads.append(chunk(QStringLiteral("%1%2 ").arg(who).arg(i)));
            }
            payloads.append("[DONE]");
            auto response = FakeModelServer::dataEvents(payloads);
            response.delayBetweenPieces = 15ms;
            return response;
        });
        CountingProvider counting;
        counting.set(openAI(server));
        const ModelClient client(m_http, counting.provider());

        auto a = std::make_shared<StreamOutcome>();
        auto b = std::make_shared<StreamOutcome>();
        collectStream(client.stream({{"user", "a"}}, 0.2), a);
        collectStream(client.stream({{"user", "b"}}, 0.2), b);
        QTRY_VERIFY_WITH_TIMEOUT(a->ended && b->ended, 10000);
        QCOMPARE(a->fragments.join(QString()), QStringLiteral("a0 a1 a2 a3 a4 "));
        QCOMPARE(b->fragments.join(QString()), QStringLiteral("b0 b1 b2 b3 b4 "));
        QCOMPARE(counting.calls->load(), 2);
    }

    void cancellingTheReadersTaskEndsWithoutErrorAndStopsTheTransfer_data() {
        QTest::addColumn<int>("fragmentsBeforeCancel");
        QTest::newRow("before the first fragment") << 0;
        QTest::newRow("mid-answer") << 1;
    }

    void cancellingTheReadersTaskEndsWithoutErrorAndStopsTheTransfer() {
        QFETCH(int, fragmentsBeforeCancel);
        FakeModelServer server;
        auto response = FakeModelServer::dataEvents(
            fragmentsBeforeCancel > 0 ? QList<QByteArray>{chunk("first")} : QList<QByteArray>{});
        response.holdAfterPieces = 60s;
        server.enqueue(response);
        const ModelClient client(m_http, [config = openAI(server)]() { return config; });

        const TaskHandle task;
        auto stream = client.stream(question, 0.2);
        stream.cancelWith(task);
        auto outcome = std::make_shared<StreamOutcome>();
        collectStream(std::move(stream), outcome);
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(outcome->fragments.size(), fragmentsBeforeCancel, 10000);

        task.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(outcome->ended, 10000);
        QVERIFY(outcome->endedNormally());
        QVERIFY(server.waitForAbandonedStreams(1, 10s));
    }

    void cancellingAtOnceAsksNothingAndSendsNothing() {
        FakeModelServer server;
        CountingProvider counting;
        counting.set(openAI(server));
        const ModelClient client(m_http, counting.provider());
        auto stream = client.stream(question, 0.2);
        stream.cancel();
        auto outcome = std::make_shared<StreamOutcome>();
        collectStream(std::move(stream), outcome);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->ended, 10000);
        QTest::qWait(100);
        QVERIFY(outcome->endedNormally());
        QCOMPARE(counting.calls->load(), 0);
        QVERIFY(server.requests().isEmpty());
    }

    void defaultProviderReadsTheCurrentSettings() {
        TestEnvironment environment;
        FakeModelServer server;
        server.enqueue(FakeModelServer::dataEvents({chunk("from env"), "[DONE]"}));
        environment.setVariable(QStringLiteral("ZELTO_BASE_URL"), server.baseUrl());
        environment.setVariable(QStringLiteral("ZELTO_API_KEY"), QStringLiteral("sk-env"));
        const ModelClient client(m_http);

        auto outcome = std::make_shared<StreamOutcome>();
        collectStream(client.stream(question, 0.2), outcome);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->ended, 10000);
        QCOMPARE(outcome->fragments, QStringList{"from env"});
        QCOMPARE(server.lastRequest().header("Authorization"), QStringLiteral("Bearer sk-env"));
    }

    // A key kept in a keyring that cannot be read is not a missing key: the
    // request says why it cannot authenticate, in Chinese, and sends
    // nothing.
    void unreadableKeyringIsSaidAsSuch_data() {
        QTest::addColumn<QString>("failing"); // the account whose read fails, "" for none
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("systemMessage");
        QTest::addColumn<QString>("expected");

        using Kind = KeychainBackend::Failure::Kind;
        QTest::newRow("locked") << KeychainStore::apiKeyAccount << int(Kind::locked) << ""
                                << QStringLiteral(
                                       "无法读取密钥环中的 API Key：密钥环已锁定，请解锁后重试。");
        QTest::newRow("no Secret Service")
            << KeychainStore::apiKeyAccount << int(Kind::unavailable)
            << "The name org.freedesktop.secrets was not provided by any .service files"
            << QStringLiteral("无法读取密钥环中的 API Key：无法连接系统密钥环服务（Secret "
                              "Service），请确认 GNOME Keyring、KWallet 或 KeePassXC 等密钥环已"
                              "安装并在运行。（The name org.freedesktop.secrets was not provided "
                              "by any .service files）");
        // The key's item is absent and the headers, where an Authorization
        // header may be, cannot be read.
        QTest::newRow("headers unreadable, no key")
            << KeychainStore::customHeadersAccount << int(Kind::locked) << ""
            << QStringLiteral("无法读取密钥环中的自定义 Header：密钥环已锁定，请解锁后重试。");
        QTest::newRow("nothing stored anywhere")
            << QString() << int(Kind::other) << "" << DeepSeekError::missingAPIKey().description();
    }

    void unreadableKeyringIsSaidAsSuch() {
        QFETCH(QString, failing);
        QFETCH(int, kind);
        QFETCH(QString, systemMessage);
        QFETCH(QString, expected);
        TestEnvironment environment;
        FakeModelServer server;
        environment.setVariable(QStringLiteral("ZELTO_BASE_URL"), server.baseUrl());
        if (failing == KeychainStore::apiKeyAccount) {
            environment.keychain().seed(KeychainStore::apiKeyAccount, "sk-stored");
        }
        if (!failing.isEmpty()) {
            environment.keychain().failFindsFor(
                failing,
                KeychainBackend::Failure{2, systemMessage, KeychainBackend::Failure::Kind(kind)});
        }
        const ModelClient client(m_http);

        auto streamed = std::make_shared<StreamOutcome>();
        collectStream(client.stream(question, 0.2), streamed);
        auto whole = std::make_shared<AnswerOutcome>();
        collectAnswer(client.complete(question, 0.2), whole);
        QTRY_VERIFY_WITH_TIMEOUT(streamed->ended && whole->done, 10000);
        const QString streamedText = streamed->deepSeekError
                                         ? streamed->deepSeekError->description()
                                         : streamed->otherFailure;
        const QString wholeText =
            whole->deepSeekError ? whole->deepSeekError->description() : whole->otherFailure;
        QCOMPARE(streamedText, expected);
        QCOMPARE(wholeText, expected);
        QVERIFY(server.requests().isEmpty());

        // Unlocked meanwhile: the next request reads the key and goes out.
        if (failing == KeychainStore::apiKeyAccount) {
            environment.keychain().failFindsFor(failing, std::nullopt);
            server.enqueue(FakeModelServer::dataEvents({chunk("ok"), "[DONE]"}));
            auto again = std::make_shared<StreamOutcome>();
            collectStream(client.stream(question, 0.2), again);
            QTRY_VERIFY_WITH_TIMEOUT(again->ended, 10000);
            QCOMPARE(again->fragments, QStringList{"ok"});
            QCOMPARE(server.lastRequest().header("Authorization"),
                     QStringLiteral("Bearer sk-stored"));
        }
    }

    // Quitting while a request waits for the keyring (its unlock prompt is
    // open, or the Secret Service does not answer): the application ends
    // all the same, and the request is dropped. It runs in a copy of this
    // test, which the keyring would otherwise keep alive for minutes.
    void quittingDoesNotWaitForTheKeyring_data() {
        QTest::addColumn<bool>("streamed");
        QTest::newRow("whole answer") << false;
        QTest::newRow("streamed answer") << true;
    }

    void quittingDoesNotWaitForTheKeyring() {
        QFETCH(bool, streamed);
        if (!isQuittingChild()) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("ZELTO_QUIT_WHILE_KEYRING_WAITS"), QStringLiteral("1"));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            const QString row = QString::fromLatin1(QTest::currentDataTag());
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("quittingDoesNotWaitForTheKeyring:") + row});
            const bool ended = child.waitForFinished(60000);
            if (!ended) {
                child.kill();
                child.waitForFinished();
            }
            const QByteArray output = child.readAll();
            QVERIFY2(ended, "the application's end waited for the keyring");
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                     output.constData());
            QVERIFY2(output.contains("PASS   : TestModelClient::quittingDoesNotWaitForTheKeyring(" +
                                     row.toUtf8() + ")"),
                     output.constData());
            return;
        }

        TestEnvironment environment;
        environment.setVariable(QStringLiteral("ZELTO_BASE_URL"),
                                QStringLiteral("http://127.0.0.1:9/v1"));
        environment.keychain().seed(KeychainStore::apiKeyAccount, "sk-stored");
        environment.keychain().hold(std::chrono::minutes(5));
        const ModelClient client(m_http);
        if (streamed) {
            collectStream(client.stream(question, 0.2), std::make_shared<StreamOutcome>());
        } else {
            collectAnswer(client.complete(question, 0.2), std::make_shared<AnswerOutcome>());
        }
        QVERIFY(QTest::qWaitFor([&] { return environment.keychain().isHolding(); }, 10000));
        // The test ends here, and the application with it.
    }

    void fakeModelClientScriptsAndRecords() {
        auto fake = std::make_shared<FakeModelClient>();
        fake->enqueue(FakeModelClient::answer({"Hel", "lo"}));
        fake->enqueue(FakeModelClient::failure(DeepSeekError::emptyResponse(), {"part"}));
        fake->enqueue(FakeModelClient::held({"open"}));
        const std::shared_ptr<ModelClientProtocol> client = fake;

        auto answered = std::make_shared<StreamOutcome>();
        auto failed = std::make_shared<StreamOutcome>();
        auto held = std::make_shared<StreamOutcome>();
        collectStream(client->stream(question, 0.2), answered);
        collectStream(client->stream({{"user", "second"}}, 0.5), failed);
        const TaskHandle task;
        auto stream = client->stream(question, 0.2);
        stream.cancelWith(task);
        collectStream(std::move(stream), held);
        QVERIFY(answered->fragments.isEmpty()); // never delivered synchronously

        QTRY_VERIFY_WITH_TIMEOUT(answered->ended && failed->ended, 10000);
        QCOMPARE(answered->fragments, QStringList({"Hel", "lo"}));
        QVERIFY(answered->endedNormally());
        QCOMPARE(failed->fragments, QStringList{"part"});
        QCOMPARE(failed->deepSeekError, MaybeError(DeepSeekError::emptyResponse()));
        QTRY_COMPARE_WITH_TIMEOUT(held->fragments, QStringList{"open"}, 10000);
        fake->openStream(0).send(QStringLiteral(" more"));
        QTRY_COMPARE_WITH_TIMEOUT(held->fragments, QStringList({"open", " more"}), 10000);
        task.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(held->ended, 10000);
        QVERIFY(!fake->openStream(0).isOpen());
        QCOMPARE(fake->cancelledStreams(), 1);

        QCOMPARE(fake->calls().size(), 3);
        QCOMPARE(fake->calls().at(1).messages, (QList<DeepSeek::Message>{{"user", "second"}}));
        QCOMPARE(fake->calls().at(1).temperature, 0.5);
        QVERIFY(fake->calls().at(1).streamed);
    }
};

QTEST_GUILESS_MAIN(TestModelClient)
#include "tst_modelclient.moc"
