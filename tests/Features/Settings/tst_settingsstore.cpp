#include "Features/Settings/SettingsStore.h"

#include "Platform/Preferences/Preferences.h"
#include "Services/AppConfig.h"
#include "Services/KeychainStore.h"
#include "support/MemoryKeychain.h"
#include "support/TestEnvironment.h"
#include "support/ToastProbe.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

const ZEIcon checkmark = ZEIcons::fromSystemSymbol(QStringLiteral("checkmark"));

// A form that saves without complaint.
void fillValidForm(SettingsStore& store) {
    store.setAPIStandard(ModelAPIStandard::anthropic);
    store.setConnectionURL(QStringLiteral("  https://models.example.com/v1  "));
    store.setAPIKey(QStringLiteral(" sk-new \n"));
    store.setModel(QStringLiteral(" claude-sonnet-4-6 "));
    store.setMaxOutputTokens(2048);
}

void addHeader(SettingsStore& store, const QString& name, const QString& value) {
    store.addHeader();
    store.setHeader(store.customHeaders().last().id, name, value);
}

QJsonObject storedHeaders(MemoryKeychain& keychain) {
    const auto item = keychain.item(KeychainStore::customHeadersAccount);
    return item ? QJsonDocument::fromJson(*item).object() : QJsonObject();
}

// The preferences a save writes, as one comparable text.
QString savedPreferences() {
    QStringList parts;
    for (const QString& key : {PreferenceKeys::apiStandard, PreferenceKeys::connectionURL,
                               PreferenceKeys::model, PreferenceKeys::maxOutputTokens}) {
        parts.append(key + QLatin1Char('=') +
                     Preferences::string(key).value_or(QStringLiteral("-")));
    }
    return parts.join(QLatin1Char(';'));
}

const QString nothingSaved = QStringLiteral(
    "zelto.apiStandard=-;zelto.connectionURL=-;zelto.model=-;zelto.maxOutputTokens=-");

} // namespace

class TestSettingsStore : public QObject {
    Q_OBJECT

private slots:
    void loadsTheResolvedConfiguration() {
        TestEnvironment environment;
        environment.keychain().seed(KeychainStore::apiKeyAccount, "sk-stored");
        environment.keychain().seed(KeychainStore::customHeadersAccount,
                                    R"({"x-b":"2","X-a":"1","OpenAI-Project":"p"})");
        Preferences::setValue(PreferenceKeys::apiStandard, QStringLiteral("anthropic"));
        Preferences::setValue(PreferenceKeys::connectionURL, QStringLiteral(" https://a.example "));
        environment.setVariable(QStringLiteral("ZELTO_BASE_URL"),
                                QStringLiteral("http://127.0.0.1:9/v1"));

        SettingsStore store;
        QCOMPARE(store.apiStandard(), ModelAPIStandard::anthropic);
        // The environment's address is shown, and stored by the next save.
        QCOMPARE(store.connectionURL(), QStringLiteral("http://127.0.0.1:9/v1"));
        QCOMPARE(store.apiKey(), QStringLiteral("sk-stored"));
        QStringList names;
        for (const auto& entry : store.customHeaders()) {
            names.append(entry.name + QLatin1Char('=') + entry.value);
        }
        QCOMPARE(names, QStringList({"OpenAI-Project=p", "X-a=1", "x-b=2"}));
        QCOMPARE(store.connectionState(), SettingsStore::ConnectionState::idle());
    }

    void loadsModelAndLimit_data() {
        QTest::addColumn<QVariant>("storedModel");
        QTest::addColumn<QVariant>("storedLimit");
        QTest::addColumn<QString>("model");
        QTest::addColumn<qint64>("limit");

        QTest::newRow("nothing stored") << QVariant() << QVariant() << "gpt-5.2" << qint64(4096);
        QTest::newRow("an empty model stays empty")
            << QVariant(QString()) << QVariant(100) << "" << qint64(100);
        QTest::newRow("model as stored")
            << QVariant(QStringLiteral(" m ")) << QVariant(1) << " m " << qint64(1);
        QTest::newRow("limit 0") << QVariant() << QVariant(0) << "gpt-5.2" << qint64(4096);
        QTest::newRow("negative limit") << QVariant() << QVariant(-5) << "gpt-5.2" << qint64(4096);
        QTest::newRow("limit not a number")
            << QVariant() << QVariant(QStringLiteral("many")) << "gpt-5.2" << qint64(4096);
    }

    void loadsModelAndLimit() {
        QFETCH(QVariant, storedModel);
        QFETCH(QVariant, storedLimit);
        QFETCH(QString, model);
        QFETCH(qint64, limit);
        TestEnvironment environment;
        if (storedModel.isValid()) {
            Preferences::setValue(PreferenceKeys::model, storedModel);
        }
        if (storedLimit.isValid()) {
            Preferences::setValue(PreferenceKeys::maxOutputTokens, storedLimit);
        }
        SettingsStore store;
        QCOMPARE(store.model(), model);
        QCOMPARE(store.maxOutputTokens(), limit);
    }

    void saveWritesKeychainThenPreferences() {
        TestEnvironment environment;
        Preferences::setValue(PreferenceKeys::apiKey, QStringLiteral("sk-legacy"));
        ToastProbe toasts;
        SettingsStore store;
        fillValidForm(store);
        addHeader(store, QStringLiteral(" anthropic-beta "), QStringLiteral(" tools "));
        addHeader(store, QStringLiteral("  "), QStringLiteral(" "));
        QSignalSpy stateChanges(&store, &SettingsStore::connectionStateChanged);

        const auto saved = store.saveService(true);
        QVERIFY(saved.has_value());
        QCOMPARE(saved->apiKey, QStringLiteral("sk-new"));
        QCOMPARE(environment.keychain().item(KeychainStore::apiKeyAccount), QByteArray("sk-new"));
        QCOMPARE(storedHeaders(environment.keychain()),
                 QJsonObject({{QStringLiteral("anthropic-beta"), QStringLiteral("tools")}}));
        QVERIFY(!Preferences::contains(PreferenceKeys::apiKey));
        QCOMPARE(savedPreferences(),
                 QStringLiteral("zelto.apiStandard=anthropic;zelto.connectionURL=https://"
                                "models.example.com/v1;zelto.model=claude-sonnet-4-6;"
                                "zelto.maxOutputTokens=2048"));
        // Every later request resolves what was saved.
        const ModelAPIConfiguration resolved = AppConfig::modelAPIConfiguration();
        QCOMPARE(resolved.apiKey, QStringLiteral("sk-new"));
        QCOMPARE(resolved.maxOutputTokens, 2048);

        QCOMPARE(toasts.message(), std::optional(QStringLiteral("服务配置已保存")));
        QCOMPARE(toasts.icon(), std::optional(checkmark));
        QCOMPARE(store.savedMessage(), std::optional(QStringLiteral("服务配置已保存")));
        QCOMPARE(stateChanges.count(), 0);
        // The form keeps what the user typed.
        QCOMPARE(store.apiKey(), QStringLiteral(" sk-new \n"));
        QTRY_VERIFY_WITH_TIMEOUT(!store.savedMessage().has_value(), 10000);
    }

    void saveWithoutConfirmationShowsNothing() {
        TestEnvironment environment;
        ToastProbe toasts;
        SettingsStore store;
        fillValidForm(store);
        QVERIFY(store.saveService(false).has_value());
        QVERIFY(!toasts.message().has_value());
        QVERIFY(!store.savedMessage().has_value());
    }

    void emptyKeyDeletesTheItem() {
        TestEnvironment environment;
        environment.keychain().seed(KeychainStore::apiKeyAccount, "sk-old");
        environment.keychain().seed(KeychainStore::customHeadersAccount, R"({"A":"1"})");
        SettingsStore store;
        fillValidForm(store);
        store.setAPIKey(QStringLiteral("   "));
        // The service authenticates through a header instead.
        addHeader(store, QStringLiteral("x-api-key"), QStringLiteral("k"));
        store.removeHeader(store.customHeaders().first().id);

        QVERIFY(store.saveService(true).has_value());
        QVERIFY(!environment.keychain().item(KeychainStore::apiKeyAccount));
        QCOMPARE(storedHeaders(environment.keychain()),
                 QJsonObject({{QStringLiteral("x-api-key"), QStringLiteral("k")}}));
    }

    void headerRowsDifferingInCaseGiveOneHeader() {
        TestEnvironment environment;
        SettingsStore store;
        fillValidForm(store);
        addHeader(store, QStringLiteral("X-Trace"), QStringLiteral("first"));
        addHeader(store, QStringLiteral("x-trace"), QStringLiteral("second"));
        const auto saved = store.saveService(false);
        QVERIFY(saved.has_value());
        QCOMPARE(saved->customHeaders,
                 HeaderMap({{QStringLiteral("x-trace"), QStringLiteral("second")}}));
        // No header left: the stored item goes.
        store.removeHeader(store.customHeaders().at(0).id);
        store.removeHeader(store.customHeaders().at(0).id);
        QVERIFY(store.saveService(false).has_value());
        QVERIFY(!environment.keychain().item(KeychainStore::customHeadersAccount));
    }

    void invalidFormWritesNothing_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("status");

        QTest::newRow("header without value")
            << "header"
            << "X-Team=" << QStringLiteral("Header“X-Team”格式无效。");
        // Looked at before the key, the model and the address.
        QTest::newRow("header without name, everything else wrong too")
            << "header+blank"
            << "=v" << QStringLiteral("自定义 Header 格式无效。");
        QTest::newRow("no key, no authentication header")
            << "key"
            << " " << QStringLiteral("尚未配置 API Key 或认证 Header，请先在设置中填写。");
        QTest::newRow("blank model") << "model"
                                     << " \n"
                                     << QStringLiteral("尚未填写模型名称。");
        QTest::newRow("address without scheme")
            << "url"
            << "models.example.com"
            << QStringLiteral("连接 URL 无效，请填写完整的 HTTP 或 HTTPS 地址。");
        QTest::newRow("header name with a colon")
            << "header"
            << "X:Y=1" << QStringLiteral("Header“X:Y”格式无效。");
        QTest::newRow("limit 0") << "limit"
                                 << "0" << QStringLiteral("最大输出 Token 必须大于 0。");
    }

    void invalidFormWritesNothing() {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, status);
        TestEnvironment environment;
        Preferences::setValue(PreferenceKeys::apiKey, QStringLiteral("sk-legacy"));
        ToastProbe toasts;
        SettingsStore store;
        fillValidForm(store);
        if (field.startsWith(QLatin1String("header"))) {
            const QStringList parts = value.split(QLatin1Char('='));
            addHeader(store, parts.at(0), parts.at(1));
        }
        if (field == QLatin1String("header+blank")) {
            store.setAPIKey(QString());
            store.setModel(QString());
            store.setConnectionURL(QStringLiteral("nonsense"));
        } else if (field == QLatin1String("key")) {
            store.setAPIKey(value);
        } else if (field == QLatin1String("model")) {
            store.setModel(value);
        } else if (field == QLatin1String("url")) {
            store.setConnectionURL(value);
        } else if (field == QLatin1String("limit")) {
            store.setMaxOutputTokens(value.toLongLong());
        }

        QVERIFY(!store.saveService(true).has_value());
        QCOMPARE(store.connectionState(), SettingsStore::ConnectionState::failed(status));
        QCOMPARE(environment.keychain().writeCount(), 0);
        QCOMPARE(Preferences::string(PreferenceKeys::apiKey),
                 std::optional(QStringLiteral("sk-legacy")));
        QCOMPARE(savedPreferences(), nothingSaved);
        QVERIFY(!toasts.message().has_value());
    }

    // The first failing write stops the sequence; what was written before it
    // stays written.
    void keychainFailureStopsTheSequence() {
        TestEnvironment environment;
        Preferences::setValue(PreferenceKeys::apiKey, QStringLiteral("sk-legacy"));
        ToastProbe toasts;
        SettingsStore store;
        fillValidForm(store);
        addHeader(store, QStringLiteral("A"), QStringLiteral("1"));

        environment.keychain().failWritesFor(KeychainStore::customHeadersAccount,
                                             KeychainBackend::Failure{-128, QString()});
        QVERIFY(!store.saveService(true).has_value());
        QCOMPARE(store.connectionState(),
                 SettingsStore::ConnectionState::failed(QStringLiteral("Keychain 错误：-128")));
        QCOMPARE(environment.keychain().item(KeychainStore::apiKeyAccount), QByteArray("sk-new"));
        QVERIFY(!Preferences::contains(PreferenceKeys::apiKey));
        QCOMPARE(savedPreferences(), nothingSaved);
        QVERIFY(!toasts.message().has_value());

        // The key's own write failing stops before the legacy key goes.
        Preferences::setValue(PreferenceKeys::apiKey, QStringLiteral("sk-legacy"));
        environment.keychain().failWritesFor(KeychainStore::customHeadersAccount, std::nullopt);
        environment.keychain().failWritesFor(
            KeychainStore::apiKeyAccount,
            KeychainBackend::Failure{2, QStringLiteral("The collection is locked.")});
        QVERIFY(!store.saveService(true).has_value());
        QCOMPARE(store.connectionState(), SettingsStore::ConnectionState::failed(
                                              QStringLiteral("The collection is locked.")));
        QVERIFY(!environment.keychain().item(KeychainStore::customHeadersAccount));
        QVERIFY(Preferences::contains(PreferenceKeys::apiKey));

        // A later successful save leaves the old failure in the status line.
        environment.keychain().failWritesFor(KeychainStore::apiKeyAccount, std::nullopt);
        QVERIFY(store.saveService(true).has_value());
        QCOMPARE(store.connectionState().kind, SettingsStore::ConnectionState::Kind::failed);
        QCOMPARE(toasts.message(), std::optional(QStringLiteral("服务配置已保存")));
    }

    // An item that could not be read shows as an empty field; saving that
    // empty field must not delete it.
    void unreadableKeyIsNotDeleted() {
        TestEnvironment environment;
        environment.keychain().seed(KeychainStore::apiKeyAccount, "sk-kept");
        environment.keychain().failFinds(KeychainBackend::Failure{2, QStringLiteral("locked")});
        SettingsStore store;
        environment.keychain().failFinds(std::nullopt);
        QCOMPARE(store.apiKey(), QString());
        QCOMPARE(KeychainStore::itemState(KeychainStore::apiKeyAccount),
                 KeychainStore::ItemState::readFailed);
        fillValidForm(store);
        store.setAPIKey(QString());
        addHeader(store, QStringLiteral("Authorization"), QStringLiteral("Bearer t"));

        QVERIFY(!store.saveService(true).has_value());
        QVERIFY(store.connectionState().message.startsWith(
            QStringLiteral("无法读取已保存的 API Key，为免丢失未将其删除。")));
        QCOMPARE(environment.keychain().item(KeychainStore::apiKeyAccount), QByteArray("sk-kept"));
        QCOMPARE(environment.keychain().writeCount(), 0);
        QCOMPARE(savedPreferences(), nothingSaved);

        // Typing a new key replaces the item as usual.
        store.setAPIKey(QStringLiteral("sk-typed"));
        QVERIFY(store.saveService(true).has_value());
        QCOMPARE(environment.keychain().item(KeychainStore::apiKeyAccount), QByteArray("sk-typed"));
    }

    void unreadableHeadersAreNotDeleted() {
        TestEnvironment environment;
        environment.keychain().seed(KeychainStore::apiKeyAccount, "sk-kept");
        environment.keychain().seed(KeychainStore::customHeadersAccount, R"({"A":"1"})");
        // The key is read (and cached) first; only the headers' read fails.
        QCOMPARE(KeychainStore::readString(KeychainStore::apiKeyAccount),
                 std::optional(QStringLiteral("sk-kept")));
        environment.keychain().failFinds(KeychainBackend::Failure{2, QStringLiteral("locked")});
        SettingsStore store;
        environment.keychain().failFinds(std::nullopt);
        QVERIFY(store.customHeaders().isEmpty());
        QCOMPARE(store.apiKey(), QStringLiteral("sk-kept"));

        QVERIFY(!store.saveService(true).has_value());
        QVERIFY(store.connectionState().message.startsWith(
            QStringLiteral("无法读取已保存的自定义 Header，为免丢失未将其删除。")));
        QCOMPARE(environment.keychain().item(KeychainStore::customHeadersAccount),
                 QByteArray(R"({"A":"1"})"));
        QCOMPARE(environment.keychain().writeCount(), 0);
    }

    void resetRestoresDefaults() {
        TestEnvironment environment;
        environment.keychain().seed(KeychainStore::apiKeyAccount, "sk-old");
        environment.keychain().seed(KeychainStore::customHeadersAccount, R"({"A":"1"})");
        Preferences::setValue(PreferenceKeys::model, QStringLiteral("m"));
        Preferences::setValue(PreferenceKeys::apiStandard, QStringLiteral("anthropic"));
        ToastProbe toasts;
        SettingsStore store;
        store.setMaxOutputTokens(0);
        QVERIFY(!store.saveService(true).has_value());
        QCOMPARE(store.connectionState().kind, SettingsStore::ConnectionState::Kind::failed);

        store.resetService();
        QVERIFY(!environment.keychain().item(KeychainStore::apiKeyAccount));
        QVERIFY(!environment.keychain().item(KeychainStore::customHeadersAccount));
        QVERIFY(!Preferences::contains(PreferenceKeys::model));
        QVERIFY(!Preferences::contains(PreferenceKeys::apiStandard));
        QCOMPARE(store.apiStandard(), ModelAPIStandard::openAICompatible);
        QCOMPARE(store.connectionURL(), AppConfig::defaultConnectionURL);
        QCOMPARE(store.apiKey(), QString());
        QCOMPARE(store.model(), QStringLiteral("gpt-5.2"));
        QCOMPARE(store.maxOutputTokens(), 4096);
        QVERIFY(store.customHeaders().isEmpty());
        QCOMPARE(store.connectionState(), SettingsStore::ConnectionState::idle());
        QCOMPARE(toasts.message(), std::optional(QStringLiteral("模型配置已恢复默认")));
        QCOMPARE(toasts.icon(), std::optional(checkmark));
    }

    void failedResetKeepsTheForm() {
        TestEnvironment environment;
        environment.keychain().seed(KeychainStore::apiKeyAccount, "sk-old");
        Preferences::setValue(PreferenceKeys::model, QStringLiteral("m"));
        ToastProbe toasts;
        SettingsStore store;
        environment.keychain().failWrites(KeychainBackend::Failure{5, QString()});

        store.resetService();
        QCOMPARE(store.connectionState(),
                 SettingsStore::ConnectionState::failed(QStringLiteral("Keychain 错误：5")));
        QCOMPARE(store.apiKey(), QStringLiteral("sk-old"));
        QCOMPARE(store.model(), QStringLiteral("m"));
        QVERIFY(Preferences::contains(PreferenceKeys::model));
        QVERIFY(!toasts.message().has_value());
    }
};

QTEST_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
