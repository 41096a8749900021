#include "Platform/Locale/SystemLanguages.h"
#include "Platform/Preferences/Preferences.h"
#include "Services/AppConfig.h"
#include "Services/KeychainStore.h"
#include "Services/LanguageNames.h"
#include "support/MemoryKeychain.h"
#include "support/TestEnvironment.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using Env = QMap<QString, QString>;
using Prefs = QMap<QString, QVariant>;
using Items = QMap<QString, QByteArray>;

namespace {

void apply(TestEnvironment& environment, const Env& env, const Prefs& prefs, const Items& items) {
    for (auto it = env.cbegin(); it != env.cend(); ++it) {
        environment.setVariable(it.key(), it.value());
    }
    for (auto it = prefs.cbegin(); it != prefs.cend(); ++it) {
        Preferences::setValue(it.key(), it.value());
    }
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        environment.keychain().seed(it.key(), it.value());
    }
}

QString standardName(ModelAPIStandard standard) {
    return ModelAPIStandards::rawValue(standard);
}

} // namespace

class TestAppConfig : public QObject {
    Q_OBJECT

private slots:
    void nothingConfigured() {
        TestEnvironment environment;
        const ModelAPIConfiguration configuration = AppConfig::modelAPIConfiguration();
        QCOMPARE(configuration.standard, ModelAPIStandard::openAICompatible);
        QCOMPARE(configuration.connectionURL, QStringLiteral("https://api.openai.com/v1"));
        QCOMPARE(configuration.apiKey, QString());
        QVERIFY(!AppConfig::apiKey().has_value());
        QCOMPARE(configuration.model, QStringLiteral("gpt-5.2"));
        QVERIFY(configuration.customHeaders.isEmpty());
        QCOMPARE(configuration.maxOutputTokens, qint64(4096));
        QVERIFY(!configuration.isReady());
    }

    // Environment → keychain → preferences → default, per setting.
    void resolution_data() {
        QTest::addColumn<Env>("env");
        QTest::addColumn<Prefs>("prefs");
        QTest::addColumn<Items>("items");
        QTest::addColumn<QString>("standard");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("key"); // "<absent>" for no key
        QTest::addColumn<QString>("model");

        const QString openAI = QStringLiteral("openai-compatible");
        const QString anthropic = QStringLiteral("anthropic");
        const QString defaultURL = QStringLiteral("https://api.openai.com/v1");
        const QString absent = QStringLiteral("<absent>");
        const QString apiKey = KeychainStore::apiKeyAccount;

        QTest::newRow("capital Anthropic in env is ignored")
            << Env{{"ZELTO_API_STANDARD", "Anthropic"}} << Prefs{} << Items{} << openAI
            << defaultURL << absent << "gpt-5.2";
        QTest::newRow("env protocol beats stored")
            << Env{{"ZELTO_API_STANDARD", "anthropic"}}
            << Prefs{{"zelto.apiStandard", "openai-compatible"}} << Items{} << anthropic
            << defaultURL << absent << "gpt-5.2";
        QTest::newRow("stored protocol other text is openai")
            << Env{} << Prefs{{"zelto.apiStandard", "Anthropic"}} << Items{} << openAI << defaultURL
            << absent << "gpt-5.2";
        QTest::newRow("stored anthropic")
            << Env{} << Prefs{{"zelto.apiStandard", "anthropic"}} << Items{} << anthropic
            << defaultURL << absent << "gpt-5.2";
        QTest::newRow("empty ZELTO_BASE_URL passes to OPENAI_BASE_URL")
            << Env{{"ZELTO_BASE_URL", ""}, {"OPENAI_BASE_URL", "https://o.example/v1"}} << Prefs{}
            << Items{} << openAI << "https://o.example/v1" << absent << "gpt-5.2";
        QTest::newRow("DEEPSEEK_BASE_URL after OPENAI_BASE_URL")
            << Env{{"DEEPSEEK_BASE_URL", "https://d.example"}} << Prefs{} << Items{} << openAI
            << "https://d.example" << absent << "gpt-5.2";
        QTest::newRow("anthropic never reads OpenAI variables")
            << Env{{"ZELTO_API_STANDARD", "anthropic"},
                   {"OPENAI_BASE_URL", "https://o.example"},
                   {"DEEPSEEK_BASE_URL", "https://d.example"},
                   {"OPENAI_API_KEY", "o-key"}}
            << Prefs{} << Items{} << anthropic << defaultURL << absent << "gpt-5.2";
        QTest::newRow("anthropic variables")
            << Env{{"ANTHROPIC_BASE_URL", "https://a.example"}, {"ANTHROPIC_API_KEY", "a-key"}}
            << Prefs{{"zelto.apiStandard", "anthropic"}} << Items{} << anthropic
            << "https://a.example"
            << "a-key"
            << "gpt-5.2";
        QTest::newRow("ZELTO variables win for both")
            << Env{{"ZELTO_BASE_URL", "https://z.example"},
                   {"ANTHROPIC_BASE_URL", "https://a.example"},
                   {"ZELTO_API_KEY", "z-key"},
                   {"ANTHROPIC_API_KEY", "a-key"},
                   {"ZELTO_API_STANDARD", "anthropic"}}
            << Prefs{} << Items{} << anthropic << "https://z.example"
            << "z-key"
            << "gpt-5.2";
        QTest::newRow("blank env value counts untrimmed")
            << Env{{"ZELTO_API_KEY", "  "}} << Prefs{} << Items{{apiKey, "stored"}} << openAI
            << defaultURL << "  "
            << "gpt-5.2";
        QTest::newRow("empty env key passes to keychain")
            << Env{{"ZELTO_API_KEY", ""}, {"OPENAI_API_KEY", ""}}
            << Prefs{{"zelto.apiKey", "legacy"}} << Items{{apiKey, "stored"}} << openAI
            << defaultURL << "stored"
            << "gpt-5.2";
        QTest::newRow("empty keychain item passes to legacy")
            << Env{} << Prefs{{"zelto.apiKey", "legacy"}} << Items{{apiKey, ""}} << openAI
            << defaultURL << "legacy"
            << "gpt-5.2";
        QTest::newRow("legacy key used as stored, empty included")
            << Env{} << Prefs{{"zelto.apiKey", ""}} << Items{} << openAI << defaultURL << ""
            << "gpt-5.2";
        QTest::newRow("stored empty address and model used as stored")
            << Env{} << Prefs{{"zelto.connectionURL", ""}, {"zelto.model", ""}} << Items{} << openAI
            << "" << absent << "";
        QTest::newRow("stored address untrimmed")
            << Env{} << Prefs{{"zelto.connectionURL", " https://s.example "}} << Items{} << openAI
            << " https://s.example " << absent << "gpt-5.2";
    }

    void resolution() {
        QFETCH(Env, env);
        QFETCH(Prefs, prefs);
        QFETCH(Items, items);
        QFETCH(QString, standard);
        QFETCH(QString, url);
        QFETCH(QString, key);
        QFETCH(QString, model);

        TestEnvironment environment;
        apply(environment, env, prefs, items);
        QCOMPARE(standardName(AppConfig::apiStandard()), standard);
        QCOMPARE(AppConfig::connectionURL(), url);
        const auto resolvedKey = AppConfig::apiKey();
        QCOMPARE(resolvedKey.value_or(QStringLiteral("<absent>")), key);
        const ModelAPIConfiguration configuration = AppConfig::modelAPIConfiguration();
        QCOMPARE(configuration.model, model);
        QCOMPARE(configuration.apiKey, resolvedKey.value_or(QString()));
        QCOMPARE(standardName(configuration.standard), standard);
    }

    void failedKeychainReadFallsThrough() {
        TestEnvironment environment;
        Preferences::setValue(PreferenceKeys::apiKey, QStringLiteral("legacy"));
        environment.keychain().failFinds(KeychainBackend::Failure{5, QStringLiteral("boom")});
        QCOMPARE(AppConfig::apiKey(), std::optional(QStringLiteral("legacy")));
        QVERIFY(AppConfig::customHeaders().isEmpty());
    }

    void tokenLimit_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("absent") << QVariant() << qint64(4096);
        QTest::newRow("zero") << QVariant(0) << qint64(4096);
        QTest::newRow("negative") << QVariant(-5) << qint64(4096);
        QTest::newRow("8192") << QVariant(8192) << qint64(8192);
        QTest::newRow("one") << QVariant(1) << qint64(1);
        QTest::newRow("not a number") << QVariant(QStringLiteral("lots")) << qint64(4096);
    }

    void tokenLimit() {
        QFETCH(QVariant, stored);
        QFETCH(qint64, expected);
        TestEnvironment environment;
        if (stored.isValid()) {
            Preferences::setValue(PreferenceKeys::maxOutputTokens, stored);
        }
        QCOMPARE(AppConfig::modelAPIConfiguration().maxOutputTokens, expected);
    }

    void customHeaders_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<HeaderMap>("expected");
        QTest::newRow("object of strings")
            << QByteArray(R"({"X-Team":"blue","Authorization":"Bearer t"})")
            << HeaderMap{{"X-Team", "blue"}, {"Authorization", "Bearer t"}};
        QTest::newRow("array") << QByteArray(R"(["a"])") << HeaderMap{};
        QTest::newRow("number among values") << QByteArray(R"({"a":"1","b":2})") << HeaderMap{};
        QTest::newRow("not json") << QByteArray("{nope") << HeaderMap{};
        QTest::newRow("empty text") << QByteArray("") << HeaderMap{};
    }

    void customHeaders() {
        QFETCH(QByteArray, stored);
        QFETCH(HeaderMap, expected);
        TestEnvironment environment;
        environment.keychain().seed(KeychainStore::customHeadersAccount, stored);
        QCOMPARE(AppConfig::customHeaders(), expected);
    }

    void saveCustomHeadersRoundTrip() {
        TestEnvironment environment;
        AppConfig::saveCustomHeaders({{QStringLiteral("X-Team"), QStringLiteral("蓝")}});
        const auto item = environment.keychain().item(KeychainStore::customHeadersAccount);
        QVERIFY(item.has_value());
        QCOMPARE(QJsonDocument::fromJson(*item).object().value(QStringLiteral("X-Team")).toString(),
                 QStringLiteral("蓝"));
        QVERIFY(!item->contains('\n'));
        QCOMPARE(AppConfig::customHeaders(), HeaderMap({{"X-Team", "蓝"}}));

        AppConfig::saveCustomHeaders({});
        QVERIFY(!environment.keychain().item(KeychainStore::customHeadersAccount).has_value());
        QVERIFY(AppConfig::customHeaders().isEmpty());
    }

    void appearanceAndIcon_data() {
        QTest::addColumn<QString>("env");    // "<unset>" for none
        QTest::addColumn<QString>("stored"); // "<unset>" for none
        QTest::addColumn<QString>("expected");
        QTest::newRow("default") << "<unset>"
                                 << "<unset>"
                                 << "system";
        QTest::newRow("stored dark") << "<unset>"
                                     << "dark"
                                     << "dark";
        QTest::newRow("stored Dark") << "<unset>"
                                     << "Dark"
                                     << "system";
        QTest::newRow("env light wins") << "light"
                                        << "dark"
                                        << "light";
        QTest::newRow("env bad passes over") << "DARK"
                                             << "light"
                                             << "light";
        QTest::newRow("env empty passes over") << ""
                                               << "dark"
                                               << "dark";
    }

    void appearanceAndIcon() {
        QFETCH(QString, env);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        TestEnvironment environment;
        const QString unset = QStringLiteral("<unset>");
        if (env != unset) {
            environment.setVariable(QStringLiteral("ZELTO_APPEARANCE"), env);
        }
        if (stored != unset) {
            Preferences::setValue(PreferenceKeys::appearanceMode, stored);
        }
        QCOMPARE(AppAppearanceModes::rawValue(AppConfig::appearanceMode()), expected);
    }

    void appearanceSetterAndIconStyle() {
        TestEnvironment environment;
        AppConfig::setAppearanceMode(AppAppearanceMode::dark);
        QCOMPARE(Preferences::string(PreferenceKeys::appearanceMode),
                 std::optional(QString("dark")));
        QCOMPARE(AppConfig::entranceIconStyle(), EntranceIconStyle::light);
        Preferences::setValue(PreferenceKeys::entranceIconStyle, QStringLiteral("DARK"));
        QCOMPARE(AppConfig::entranceIconStyle(), EntranceIconStyle::light);
        Preferences::setValue(PreferenceKeys::entranceIconStyle, QStringLiteral("dark"));
        QCOMPARE(AppConfig::entranceIconStyle(), EntranceIconStyle::dark);
        QCOMPARE(AppAppearanceModes::fromRawValue(QStringLiteral("Light")), std::nullopt);
        QCOMPARE(EntranceIconStyles::title(EntranceIconStyle::dark), QStringLiteral("深色图标"));
    }

    void normalizeLanguageTag_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zh-Hans") << "zh-Hans"
                                 << "zh-Hans";
        QTest::newRow("zh-hant-TW") << "zh-hant-TW"
                                    << "zh-Hant";
        QTest::newRow("zh-CN") << "zh-CN"
                               << "zh";
        QTest::newRow("zh-TW") << "zh-TW"
                               << "zh";
        QTest::newRow("EN-us") << "EN-us"
                               << "en";
        QTest::newRow("sr-Latn-RS") << "sr-Latn-RS"
                                    << "sr-Latn";
        QTest::newRow("de-1996") << "de-1996"
                                 << "de-1996";
        QTest::newRow("-en-") << "-en-"
                              << "en";
        QTest::newRow("zh_Hans") << "zh_Hans"
                                 << "zh_hans";
        QTest::newRow("hyphens only") << "---"
                                      << "---";
        QTest::newRow("empty") << ""
                               << "";
    }

    void normalizeLanguageTag() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(AppConfig::normalizeLanguageTag(input), expected);
    }

    void languageOptions() {
        const auto& options = AppConfig::languageOptions();
        QStringList tags;
        for (const auto& option : options) {
            tags << option.tag;
            QCOMPARE(AppConfig::normalizeLanguageTag(option.tag), option.tag);
        }
        QCOMPARE(tags,
                 QStringList({"zh-Hans", "zh-Hant", "en", "ja", "ko", "fr", "de", "es", "ru"}));
        QCOMPARE(AppConfig::nativeLanguageName(QStringLiteral("zh-hant-TW")),
                 std::optional(QStringLiteral("繁體中文")));
        QCOMPARE(AppConfig::nativeLanguageName(QStringLiteral("it")), std::nullopt);
    }

    void migrateLegacyKey_data() {
        QTest::addColumn<QVariant>("legacy");
        QTest::addColumn<QByteArray>("item"); // empty: no item
        QTest::addColumn<bool>("failRead");
        QTest::addColumn<bool>("failWrite");
        QTest::addColumn<QString>("expectedItem"); // "<none>"
        QTest::addColumn<bool>("preferenceKept");

        QTest::newRow("no legacy key")
            << QVariant() << QByteArray() << false << false << "<none>" << false;
        QTest::newRow("blanks stay, nothing written")
            << QVariant(" \n ") << QByteArray() << false << false << "<none>" << true;
        QTest::newRow("trimmed into keychain")
            << QVariant("  sk-old  ") << QByteArray() << false << false << "sk-old" << false;
        QTest::newRow("keychain already holds one")
            << QVariant("sk-old") << QByteArray("sk-new") << false << false << "sk-new" << false;
        QTest::newRow("read fails: preference kept")
            << QVariant("sk-old") << QByteArray() << true << false << "<none>" << true;
        QTest::newRow("write fails: preference kept")
            << QVariant("sk-old") << QByteArray() << false << true << "<none>" << true;
    }

    void migrateLegacyKey() {
        QFETCH(QVariant, legacy);
        QFETCH(QByteArray, item);
        QFETCH(bool, failRead);
        QFETCH(bool, failWrite);
        QFETCH(QString, expectedItem);
        QFETCH(bool, preferenceKept);

        TestEnvironment environment;
        if (legacy.isValid()) {
            Preferences::setValue(PreferenceKeys::apiKey, legacy);
        }
        if (!item.isEmpty()) {
            environment.keychain().seed(KeychainStore::apiKeyAccount, item);
        }
        if (failRead) {
            environment.keychain().failFinds(KeychainBackend::Failure{9, {}});
        }
        if (failWrite) {
            environment.keychain().failWrites(KeychainBackend::Failure{9, {}});
        }
        AppConfig::migrateLegacyAPIKeyIfNeeded();
        const auto stored = environment.keychain().item(KeychainStore::apiKeyAccount);
        QCOMPARE(stored ? QString::fromUtf8(*stored) : QStringLiteral("<none>"), expectedItem);
        QCOMPARE(Preferences::contains(PreferenceKeys::apiKey), preferenceKept);
    }

    void resetModelConfiguration() {
        TestEnvironment environment;
        environment.keychain().seed(KeychainStore::apiKeyAccount, "sk");
        environment.keychain().seed(KeychainStore::customHeadersAccount, "{}");
        const QStringList keys = {PreferenceKeys::apiStandard, PreferenceKeys::connectionURL,
                                  PreferenceKeys::model, PreferenceKeys::maxOutputTokens,
                                  PreferenceKeys::apiKey};
        for (const QString& key : keys) {
            Preferences::setValue(key, QStringLiteral("x"));
        }
        Preferences::setValue(PreferenceKeys::targetLanguage, QStringLiteral("ja"));

        environment.keychain().failWrites(KeychainBackend::Failure{-25293, {}});
        QVERIFY_THROWS_EXCEPTION(KeychainStore::KeychainError,
                                 AppConfig::resetModelConfiguration());
        for (const QString& key : keys) {
            QVERIFY2(Preferences::contains(key), qPrintable(key));
        }

        environment.keychain().failWrites(std::nullopt);
        AppConfig::resetModelConfiguration();
        for (const QString& key : keys) {
            QVERIFY2(!Preferences::contains(key), qPrintable(key));
        }
        QVERIFY(Preferences::contains(PreferenceKeys::targetLanguage));
        QVERIFY(!environment.keychain().item(KeychainStore::apiKeyAccount));
        QVERIFY(!environment.keychain().item(KeychainStore::customHeadersAccount));
        // Deleting again: missing items count as deleted.
        AppConfig::resetModelConfiguration();
    }

    void preferredLanguages_data() {
        QTest::addColumn<QStringList>("uiLanguages");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("target");
        QTest::newRow("C locale") << QStringList{"C"} << QStringList{} << "zh-Hans";
        QTest::newRow("POSIX") << QStringList{"POSIX"} << QStringList{} << "zh-Hans";
        QTest::newRow("none") << QStringList{} << QStringList{} << "zh-Hans";
        QTest::newRow("Qt's Chinese list") << QStringList{"zh-CN", "zh-Hans-CN", "zh"}
                                           << QStringList{"zh-Hans-CN", "zh-Hans"} << "zh-Hans";
        QTest::newRow("Taiwan") << QStringList{"zh-TW", "zh-Hant-TW", "zh"}
                                << QStringList{"zh-Hant-TW", "zh-Hans"} << "zh-Hant";
        QTest::newRow("Hong Kong")
            << QStringList{"zh_HK"} << QStringList{"zh-Hant-HK"} << "zh-Hant";
        QTest::newRow("Macau") << QStringList{"zh-MO"} << QStringList{"zh-Hant-MO"} << "zh-Hant";
        QTest::newRow("Singapore")
            << QStringList{"zh-SG"} << QStringList{"zh-Hans-SG"} << "zh-Hans";
        QTest::newRow("English with encoding")
            << QStringList{"en_US.UTF-8", "en-US", "en"} << QStringList{"en-US", "en"} << "en";
        QTest::newRow("German") << QStringList{"de-DE", "de"} << QStringList{"de-DE", "de"} << "de";
        QTest::newRow("C after a language")
            << QStringList{"fr-FR", "C"} << QStringList{"fr-FR"} << "fr";
    }

    void preferredLanguages() {
        QFETCH(QStringList, uiLanguages);
        QFETCH(QStringList, expected);
        QFETCH(QString, target);
        QCOMPARE(SystemLanguages::fromUiLanguages(uiLanguages), expected);

        TestEnvironment environment;
        environment.setPreferredLanguages(SystemLanguages::fromUiLanguages(uiLanguages));
        QCOMPARE(AppConfig::systemPreferredLanguage(), target);
        QCOMPARE(AppConfig::targetLanguage(), target);
        Preferences::setValue(PreferenceKeys::targetLanguage, QStringLiteral("ko"));
        QCOMPARE(AppConfig::targetLanguage(), QStringLiteral("ko"));
    }

    void englishNames_data() {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("name");
        QTest::newRow("zh-Hans") << "zh-Hans"
                                 << "Chinese (Simplified)";
        QTest::newRow("zh-Hant") << "zh-Hant"
                                 << "Chinese (Traditional)";
        QTest::newRow("en") << "en"
                            << "English";
        QTest::newRow("ja") << "ja"
                            << "Japanese";
        QTest::newRow("ko") << "ko"
                            << "Korean";
        QTest::newRow("fr") << "fr"
                            << "French";
        QTest::newRow("de") << "de"
                            << "German";
        QTest::newRow("es") << "es"
                            << "Spanish";
        QTest::newRow("ru") << "ru"
                            << "Russian";
        QTest::newRow("en-GB") << "en-GB"
                               << "English (United Kingdom)";
        QTest::newRow("it") << "it"
                            << "Italian";
        QTest::newRow("zh-Hant-TW") << "zh-Hant-TW"
                                    << "Chinese (Traditional, Taiwan)";
        QTest::newRow("unknown language") << "xx-Foo"
                                          << "xx-Foo";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("C") << "C"
                           << "C";
    }

    void englishNames() {
        QFETCH(QString, tag);
        QFETCH(QString, name);
        QCOMPARE(LanguageNames::englishName(tag), name);
    }
};

QTEST_GUILESS_MAIN(TestAppConfig)
#include "tst_appconfig.moc"
