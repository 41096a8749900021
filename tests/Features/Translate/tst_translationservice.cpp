#include "Features/Translate/TranslationService.h"

#include "Platform/Preferences/Preferences.h"
#include "Services/AppConfig.h"
#include "support/FakeModelServer.h"
#include "support/StreamCollector.h"
#include "support/TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QFile>
#include <QTest>

#include <optional>

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

QString golden(const QString& name) {
    QFile file(QStringLiteral(ZELTO_TEST_SOURCE_DIR "/Features/Translate/golden/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("missing golden file %s", qPrintable(name));
    }
    QString text = QString::fromUtf8(file.readAll());
    if (text.endsWith(QLatin1Char('\n'))) {
        text.chop(1);
    }
    return text;
}

const QString english =
    QStringLiteral("Please restart the application after installing the update.");
const QString simplified = QStringLiteral("我们明天下午三点在会议室开会，请准时参加。");
const QString traditional = QStringLiteral("我們明天下午三點在會議室開會，請準時參加。");
const QString japanese = QStringLiteral("今日はとても良い天気なので、公園を散歩しました。");

} // namespace

class TestTranslationService : public QObject {
    Q_OBJECT

private slots:
    void resolveTarget_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("requested");
        QTest::addColumn<std::optional<QString>>("source");
        QTest::addColumn<QString>("target");

        const std::optional<QString> none;
        const auto tag = [](const char* value) {
            return std::optional(QString::fromLatin1(value));
        };

        QTest::newRow("English into en") << english << "en" << tag("en") << "zh-Hans";
        QTest::newRow("English into en-GB") << english << "en-GB" << tag("en") << "zh-Hans";
        QTest::newRow("English into EN-us") << english << "EN-us" << tag("en") << "zh-Hans";
        QTest::newRow("Simplified into zh-Hans")
            << simplified << "zh-Hans" << tag("zh-Hans") << "en";
        QTest::newRow("Simplified into zh-hans-CN")
            << simplified << "zh-hans-CN" << tag("zh-Hans") << "en";
        QTest::newRow("Japanese into ja-JP") << japanese << "ja-JP" << tag("ja") << "en";
        QTest::newRow("Traditional into zh-Hans, no switch")
            << traditional << "zh-Hans" << tag("zh-Hant") << "zh-Hans";
        QTest::newRow("Simplified into stored zh-CN, no switch")
            << simplified << "zh-CN" << tag("zh-Hans") << "zh-CN";
        QTest::newRow("unswitched target kept as handed in")
            << english << "fr-ca" << tag("en") << "fr-ca";
        QTest::newRow("text trimmed before detection")
            << QStringLiteral("  \n你好\t\n") << "zh-Hans" << tag("zh-Hans") << "en";
        QTest::newRow("one character") << QStringLiteral("好") << "zh-Hans" << none << "zh-Hans";
        QTest::newRow("one character after trimming")
            << QStringLiteral("  A \n") << "en" << none << "en";
        QTest::newRow("blanks only") << QStringLiteral(" \n\t ") << "en" << none << "en";
        // One syllable written as three jamo: one character to a reader.
        QTest::newRow("one grapheme of three code points")
            << QStringLiteral("\u1112\u1161\u11AB") << "ko" << none << "ko";
        QTest::newRow("digits only") << QStringLiteral("2024-03-15") << "en" << none << "en";
    }

    void resolveTarget() {
        QFETCH(QString, text);
        QFETCH(QString, requested);
        QFETCH(std::optional<QString>, source);
        QFETCH(QString, target);
        TestEnvironment environment;

        const TranslationService::Target resolved =
            TranslationService::resolveTarget(text, requested);
        QCOMPARE(resolved.sourceLanguage, source);
        QCOMPARE(resolved.targetLanguage, target);
        QCOMPARE(TranslationService::detectLanguage(text), source);
    }

    // The recogniser takes detection as a plain function.
    void detectionIsAnInjectableFunction() {
        const std::function<std::optional<QString>(const QString&)> detect =
            &TranslationService::detectLanguage;
        QCOMPARE(detect(japanese), std::optional(QStringLiteral("ja")));
    }

    void systemPrompt_data() {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expected");

        const QString builtIn = golden(QStringLiteral("builtin-prompt-ja.txt"));
        const auto stored = [](const char* text) {
            return std::optional(QString::fromUtf8(text));
        };

        QTest::newRow("absent template") << std::optional<QString>() << "ja" << builtIn;
        QTest::newRow("empty template") << stored("") << "ja" << builtIn;
        QTest::newRow("template of blanks sent unchanged")
            << stored("  \n ") << "ja" << QStringLiteral("  \n ");
        QTest::newRow("both placeholders, everywhere")
            << stored("Into {language} ({tag}); only {language}.") << "ja"
            << QStringLiteral("Into Japanese (ja); only Japanese.");
        QTest::newRow("no placeholder") << stored("Be a careful translator.") << "ja"
                                        << QStringLiteral("Be a careful translator.");
        QTest::newRow("placeholders are case-sensitive")
            << stored("{Language} {TAG} {language}") << "de"
            << QStringLiteral("{Language} {TAG} German");
        QTest::newRow("tag and name of the target as handed in")
            << stored("{language} / {tag}") << "en-GB"
            << QStringLiteral("English (United Kingdom) / en-GB");
        // The name of an unknown tag is the tag itself; {language} goes
        // first, so the {language} inside the tag stays.
        QTest::newRow("language replaced before tag")
            << stored("{tag}") << "a{language}" << QStringLiteral("a{language}");
        QTest::newRow("template empty after replacement")
            << stored("{tag}") << ""
            << QStringLiteral("You are a precise professional translator. Translate the user's "
                              "text into  (BCP-47: ). Preserve paragraphs, formatting, tone, "
                              "names, numbers, and code. Return only the translation.");
    }

    void systemPrompt() {
        QFETCH(std::optional<QString>, stored);
        QFETCH(QString, target);
        QFETCH(QString, expected);
        TestEnvironment environment;
        if (stored) {
            Preferences::setValue(PreferenceKeys::translationPrompt, *stored);
        }
        QCOMPARE(TranslationService::systemPrompt(target), expected);
    }

    void templateReadOnEveryRequest() {
        TestEnvironment environment;
        Preferences::setValue(PreferenceKeys::translationPrompt, QStringLiteral("First {tag}"));
        QCOMPARE(TranslationService::systemPrompt(QStringLiteral("fr")),
                 QStringLiteral("First fr"));
        Preferences::setValue(PreferenceKeys::translationPrompt, QStringLiteral("Second {tag}"));
        QCOMPARE(TranslationService::systemPrompt(QStringLiteral("fr")),
                 QStringLiteral("Second fr"));
        Preferences::remove(PreferenceKeys::translationPrompt);
        QVERIFY(TranslationService::systemPrompt(QStringLiteral("fr"))
                    .startsWith(QStringLiteral("You are a precise professional translator.")));
    }

    // Through the real model client against the fake service: what goes on
    // the wire and what comes back.
    void streamSendsBothMessagesAtLowTemperature() {
        TestEnvironment environment;
        FakeModelServer server;
        environment.setVariable(QStringLiteral("ZELTO_BASE_URL"), server.baseUrl());
        environment.setVariable(QStringLiteral("ZELTO_API_KEY"), QStringLiteral("sk-test"));
        server.enqueue(FakeModelServer::dataEvents(
            {R"({"choices":[{"delta":{"content":" 你好"}}]})",
             R"({"choices":[{"delta":{"content":"，世界\n"}}]})", "[DONE]"}));

        TranslationService service;
        auto outcome = std::make_shared<StreamOutcome>();
        collectStream(service.stream(english, QStringLiteral("en")), outcome);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->ended, 15000);
        QVERIFY2(outcome->endedNormally(), qPrintable(describe(outcome->deepSeekError)));
        QCOMPARE(outcome->fragments, QStringList({" 你好", "，世界\n"}));

        const QJsonObject body = QJsonDocument::fromJson(server.lastRequest().body).object();
        QCOMPARE(body.value(QStringLiteral("temperature")).toDouble(), 0.2);
        QCOMPARE(body.value(QStringLiteral("stream")).toBool(), true);
        const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.at(0).toObject().value(QStringLiteral("role")).toString(),
                 QStringLiteral("system"));
        // English into "en" was switched to Simplified Chinese.
        QCOMPARE(messages.at(0).toObject().value(QStringLiteral("content")).toString(),
                 TranslationService::systemPrompt(QStringLiteral("zh-Hans")));
        QCOMPARE(messages.at(1).toObject().value(QStringLiteral("role")).toString(),
                 QStringLiteral("user"));
        QCOMPARE(messages.at(1).toObject().value(QStringLiteral("content")).toString(), english);
    }

    void translateReturnsTheWholeAnswer() {
        TestEnvironment environment;
        FakeModelServer server;
        environment.setVariable(QStringLiteral("ZELTO_BASE_URL"), server.baseUrl());
        environment.setVariable(QStringLiteral("ZELTO_API_KEY"), QStringLiteral("sk-test"));
        server.enqueue(FakeModelServer::json(
            200, R"({"choices":[{"message":{"role":"assistant","content":"\n 今日は \n"}}]})"));

        TranslationService service;
        std::optional<TranslationResult> result;
        QString failure;
        bool done = false;
        auto run = [](TranslationService service, std::optional<TranslationResult>& result,
                      QString& failure, bool& done) -> QCoro::Task<> {
            try {
                result = co_await service.translate(QStringLiteral("  Good morning, everyone. "),
                                                    QStringLiteral("ja"));
            } catch (const ZeltoError& error) {
                failure = error.description();
            }
            done = true;
        };
        run(service, result, failure, done);
        QTRY_VERIFY_WITH_TIMEOUT(done, 15000);
        QVERIFY2(result.has_value(), qPrintable(failure));
        QCOMPARE(result->translatedText, QStringLiteral("\n 今日は \n"));
        QCOMPARE(result->sourceText, QStringLiteral("  Good morning, everyone. "));
        QCOMPARE(result->sourceLanguage, std::optional(QStringLiteral("en")));
        QCOMPARE(result->targetLanguage, QStringLiteral("ja"));
        QVERIFY(!result->id.isNull());
        QVERIFY(result->createdAt.isValid());
        const QJsonObject body = QJsonDocument::fromJson(server.lastRequest().body).object();
        QCOMPARE(body.value(QStringLiteral("stream")).toBool(), false);
        QCOMPARE(body.value(QStringLiteral("temperature")).toDouble(), 0.2);
    }

    void failuresReachTheCallerUnchanged() {
        TestEnvironment environment;
        FakeModelServer server;
        environment.setVariable(QStringLiteral("ZELTO_BASE_URL"), server.baseUrl());
        // No key: the request is refused before any connection.
        TranslationService service;
        auto outcome = std::make_shared<StreamOutcome>();
        collectStream(service.stream(english, QStringLiteral("fr")), outcome);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->ended, 15000);
        QCOMPARE(outcome->deepSeekError, std::optional(DeepSeekError::missingAPIKey()));
        QCOMPARE(server.requests().size(), 0);

        environment.setVariable(QStringLiteral("ZELTO_API_KEY"), QStringLiteral("sk-test"));
        server.enqueue(FakeModelServer::json(
            429, R"({"error":{"message":"Slow down","type":"rate","code":"429"}})"));
        auto limited = std::make_shared<StreamOutcome>();
        collectStream(service.stream(english, QStringLiteral("fr")), limited);
        QTRY_VERIFY_WITH_TIMEOUT(limited->ended, 15000);
        QCOMPARE(limited->deepSeekError,
                 std::optional(DeepSeekError::apiError(
                     QStringLiteral("Slow down"), QStringLiteral("rate"), QStringLiteral("429"))));
    }
};

QTEST_MAIN(TestTranslationService)
#include "tst_translationservice.moc"
