#include "Services/DeepSeekError.h"
#include "Services/ModelAPIConfiguration.h"

#include <QTest>

Q_DECLARE_METATYPE(ModelAPIStandard)
Q_DECLARE_METATYPE(HeaderMap)

namespace {

ModelAPIConfiguration validConfiguration() {
    ModelAPIConfiguration configuration;
    configuration.standard = ModelAPIStandard::openAICompatible;
    configuration.connectionURL = QStringLiteral("https://api.example.com/v1");
    configuration.apiKey = QStringLiteral("sk-test");
    configuration.model = QStringLiteral("gpt-test");
    configuration.maxOutputTokens = 4096;
    return configuration;
}

// The kind of error a call throws, or an empty string when it passes.
template <typename Call> QString failureOf(Call call) {
    try {
        call();
    } catch (const DeepSeekError& error) {
        return error.description();
    }
    return QString();
}

} // namespace

class TestModelAPIConfiguration : public QObject {
    Q_OBJECT

private slots:
    void rawValues() {
        QCOMPARE(ModelAPIStandards::rawValue(ModelAPIStandard::openAICompatible),
                 QStringLiteral("openai-compatible"));
        QCOMPARE(ModelAPIStandards::rawValue(ModelAPIStandard::anthropic),
                 QStringLiteral("anthropic"));
        QCOMPARE(ModelAPIStandards::fromRawValue(QStringLiteral("anthropic")),
                 std::optional(ModelAPIStandard::anthropic));
        QCOMPARE(ModelAPIStandards::fromRawValue(QStringLiteral("Anthropic")), std::nullopt);
        QCOMPARE(ModelAPIStandards::title(ModelAPIStandard::openAICompatible),
                 QStringLiteral("OpenAI 兼容"));
    }

    void authentication_data() {
        QTest::addColumn<ModelAPIStandard>("standard");
        QTest::addColumn<QString>("apiKey");
        QTest::addColumn<HeaderMap>("headers");
        QTest::addColumn<bool>("authenticated");

        const auto openAI = ModelAPIStandard::openAICompatible;
        const auto anthropic = ModelAPIStandard::anthropic;
        QTest::newRow("key") << openAI << "sk" << HeaderMap{} << true;
        QTest::newRow("key of blanks") << openAI << " \t\n" << HeaderMap{} << false;
        QTest::newRow("no key, no headers") << openAI << "" << HeaderMap{} << false;
        QTest::newRow("anthropic x-api-key any case")
            << anthropic << "" << HeaderMap{{"X-Api-KEY", "secret"}} << true;
        QTest::newRow("openai ignores x-api-key")
            << openAI << "" << HeaderMap{{"x-api-key", "secret"}} << false;
        QTest::newRow("authorization header, openai")
            << openAI << "" << HeaderMap{{"authorization", "Bearer t"}} << true;
        QTest::newRow("authorization header, anthropic")
            << anthropic << "" << HeaderMap{{"AUTHORIZATION", "Bearer t"}} << true;
        QTest::newRow("authorization of blanks")
            << openAI << "" << HeaderMap{{"Authorization", "   "}} << false;
        QTest::newRow("header name with blanks is not the same name")
            << openAI << "" << HeaderMap{{" Authorization", "Bearer t"}} << false;
    }

    void authentication() {
        QFETCH(ModelAPIStandard, standard);
        QFETCH(QString, apiKey);
        QFETCH(HeaderMap, headers);
        QFETCH(bool, authenticated);
        ModelAPIConfiguration configuration = validConfiguration();
        configuration.standard = standard;
        configuration.apiKey = apiKey;
        configuration.customHeaders = headers;
        QCOMPARE(configuration.hasAuthentication(), authenticated);
    }

    void endpoint_data() {
        QTest::addColumn<ModelAPIStandard>("standard");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected"); // empty: invalid

        const auto openAI = ModelAPIStandard::openAICompatible;
        const auto anthropic = ModelAPIStandard::anthropic;
        QTest::newRow("v1") << openAI << "https://api.example.com/v1"
                            << "https://api.example.com/v1/chat/completions";
        QTest::newRow("v1 slash") << openAI << "https://api.example.com/v1/"
                                  << "https://api.example.com/v1/chat/completions";
        QTest::newRow("blanks around") << openAI << "  https://api.example.com/v1 \n"
                                       << "https://api.example.com/v1/chat/completions";
        QTest::newRow("already full") << openAI << "https://api.example.com/v1/chat/completions"
                                      << "https://api.example.com/v1/chat/completions";
        QTest::newRow("full, other case, slash")
            << openAI << "https://api.example.com/v1/Chat/Completions/"
            << "https://api.example.com/v1/Chat/Completions/";
        QTest::newRow("partial segment")
            << openAI << "https://api.example.com/mychat/completions"
            << "https://api.example.com/mychat/completions/chat/completions";
        QTest::newRow("root") << openAI << "http://127.0.0.1:8080"
                              << "http://127.0.0.1:8080/chat/completions";
        QTest::newRow("query kept after path") << openAI << "https://api.example.com/v1?x=1"
                                               << "https://api.example.com/v1/chat/completions?x=1";
        QTest::newRow("scheme any case") << openAI << "HTTPS://api.example.com/v1"
                                         << "https://api.example.com/v1/chat/completions";
        QTest::newRow("anthropic v1") << anthropic << "https://api.anthropic.com/v1"
                                      << "https://api.anthropic.com/v1/messages";
        QTest::newRow("anthropic full") << anthropic << "https://api.anthropic.com/v1/messages/"
                                        << "https://api.anthropic.com/v1/messages/";
        QTest::newRow("no scheme") << openAI << "api.example.com/v1"
                                   << "";
        QTest::newRow("ftp") << openAI << "ftp://api.example.com/v1"
                             << "";
        QTest::newRow("empty host") << openAI << "https:///v1"
                                    << "";
        QTest::newRow("empty") << openAI << ""
                               << "";
        QTest::newRow("blanks") << openAI << "   "
                                << "";
        QTest::newRow("space inside") << openAI << "https://api.exa mple.com/v1"
                                      << "";
    }

    void endpoint() {
        QFETCH(ModelAPIStandard, standard);
        QFETCH(QString, address);
        QFETCH(QString, expected);
        ModelAPIConfiguration configuration = validConfiguration();
        configuration.standard = standard;
        configuration.connectionURL = address;
        if (expected.isEmpty()) {
            QCOMPARE(failureOf([&] { configuration.endpointURL(); }),
                     DeepSeekError::invalidConnectionURL().description());
            QVERIFY(!configuration.isReady());
        } else {
            QCOMPARE(configuration.endpointURL().toString(), expected);
            QVERIFY(configuration.isReady());
        }
    }

    void normalizedHeaders_data() {
        QTest::addColumn<HeaderMap>("headers");
        QTest::addColumn<HeaderMap>("expected");
        QTest::addColumn<QString>("failure");

        QTest::newRow("trimmed") << HeaderMap{{" X-Team ", " blue \n"}}
                                 << HeaderMap{{"X-Team", "blue"}} << "";
        QTest::newRow("empty name dropped")
            << HeaderMap{{"  ", "v"}, {"A", "1"}} << HeaderMap{{"A", "1"}} << "";
        QTest::newRow("empty value dropped") << HeaderMap{{"X", "  "}} << HeaderMap{} << "";
        QTest::newRow("one per name ignoring case")
            << HeaderMap{{"x-team", "a"}, {"X-Team ", "b"}} << HeaderMap{{"x-team", "a"}} << "";
        QTest::newRow("colon in name")
            << HeaderMap{{"X:Bad", "v"}} << HeaderMap{}
            << DeepSeekError::invalidHeader(QStringLiteral("X:Bad")).description();
        QTest::newRow("line break in value carries trimmed name")
            << HeaderMap{{" X-Team ", "a\nb"}} << HeaderMap{}
            << DeepSeekError::invalidHeader(QStringLiteral("X-Team")).description();
        QTest::newRow("carriage return in name")
            << HeaderMap{{"X\rY", "v"}} << HeaderMap{}
            << DeepSeekError::invalidHeader(QStringLiteral("X\rY")).description();
    }

    void normalizedHeaders() {
        QFETCH(HeaderMap, headers);
        QFETCH(HeaderMap, expected);
        QFETCH(QString, failure);
        ModelAPIConfiguration configuration = validConfiguration();
        configuration.customHeaders = headers;
        if (failure.isEmpty()) {
            const HeaderMap result = configuration.normalizedHeaders();
            // Which duplicate survives is open; its count and value are not.
            QCOMPARE(result.size(), expected.size());
            for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
                bool found = false;
                for (auto r = result.cbegin(); r != result.cend(); ++r) {
                    if (r.key().compare(it.key(), Qt::CaseInsensitive) == 0) {
                        found = true;
                        QVERIFY(r.key() == r.key().trimmed());
                    }
                }
                QVERIFY2(found, qPrintable(it.key()));
            }
        } else {
            QCOMPARE(failureOf([&] { configuration.normalizedHeaders(); }), failure);
        }
    }

    void validationOrder_data() {
        QTest::addColumn<QString>("apiKey");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("address");
        QTest::addColumn<HeaderMap>("headers");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("ready");

        const QString url = QStringLiteral("https://api.example.com/v1");
        const HeaderMap bad{{"X:Y", "v"}};
        QTest::newRow("valid") << "sk"
                               << "m" << url << HeaderMap{} << qint64(1) << "" << true;
        QTest::newRow("blank key first")
            << "  "
            << ""
            << "" << bad << qint64(0) << DeepSeekError::missingAPIKey().description() << false;
        QTest::newRow("model second")
            << "sk"
            << " \n"
            << "" << bad << qint64(0) << DeepSeekError::missingModel().description() << false;
        QTest::newRow("address third")
            << "sk"
            << "m"
            << "nope" << bad << qint64(0) << DeepSeekError::invalidConnectionURL().description()
            << false;
        QTest::newRow("headers fourth, still ready")
            << "sk"
            << "m" << url << bad << qint64(0)
            << DeepSeekError::invalidHeader(QStringLiteral("X:Y")).description() << true;
        QTest::newRow("zero limit, still ready")
            << "sk"
            << "m" << url << HeaderMap{} << qint64(0)
            << DeepSeekError::invalidMaxOutputTokens().description() << true;
        QTest::newRow("negative limit")
            << "sk"
            << "m" << url << HeaderMap{} << qint64(-5)
            << DeepSeekError::invalidMaxOutputTokens().description() << true;
    }

    void validationOrder() {
        QFETCH(QString, apiKey);
        QFETCH(QString, model);
        QFETCH(QString, address);
        QFETCH(HeaderMap, headers);
        QFETCH(qint64, limit);
        QFETCH(QString, failure);
        QFETCH(bool, ready);
        ModelAPIConfiguration configuration;
        configuration.apiKey = apiKey;
        configuration.model = model;
        configuration.connectionURL = address;
        configuration.customHeaders = headers;
        configuration.maxOutputTokens = limit;
        QCOMPARE(failureOf([&] { configuration.validated(); }), failure);
        QCOMPARE(configuration.isReady(), ready);
    }

    void validatedReturnsTheConfigurationUnchanged() {
        ModelAPIConfiguration configuration = validConfiguration();
        configuration.connectionURL = QStringLiteral("  https://api.example.com/v1  ");
        configuration.apiKey = QStringLiteral(" sk ");
        configuration.customHeaders = {{QStringLiteral(" X "), QStringLiteral(" 1 ")}};
        QVERIFY(configuration.validated() == configuration);
    }
};

QTEST_GUILESS_MAIN(TestModelAPIConfiguration)
#include "tst_modelapiconfiguration.moc"
