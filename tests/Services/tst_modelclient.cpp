#include "Services/ModelClient.h"

#include "Platform/HTTP/URLSessionHTTPClient.h"
#include "support/FakeModelClient.h"
#include "support/FakeModelServer.h"
#include "support/StreamCollector.h"
#include "support/TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace std::chrono_literals;
using MaybeError = std::optional<DeepSeekError>;
Q_DECLARE_METATYPE(MaybeError)
Q_DECLARE_METATYPE(ModelAPIConfiguration)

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
