#include "Features/Settings/SettingsStore.h"

#include "Core/TextUtilities.h"
#include "Platform/Preferences/Preferences.h"
#include "Services/AppConfig.h"
#include "Services/KeychainStore.h"
#include "support/BrokenPreferences.h"
#include "support/FakeLoginItem.h"
#include "support/FakeModelServer.h"
#include "support/MemoryKeychain.h"
#include "support/TaskRunner.h"
#include "support/TestEnvironment.h"
#include "support/ToastProbe.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(SettingsStore::ConnectionState)
Q_DECLARE_METATYPE(BrokenPreferences::Fault)

// Failure messages name the state.
char* toString(const SettingsStore::ConnectionState& state) {
    static const char* const kinds[] = {"idle", "testing", "success", "failed"};
    return QTest::toString(
        QString::fromLatin1(kinds[int(state.kind)]) +
        (state.message.isEmpty() ? QString() : QStringLiteral(": ") + state.message));
}

using namespace std::chrono_literals;
using State = SettingsStore::ConnectionState;
using Setting = AppConfig::EnvironmentSetting;

namespace {

// What the store applied at once, and the login item it changes.
struct Hooks {
    QList<AppAppearanceMode> appearances;
    QList<EntranceIconStyle> icons;
    int levelRefreshes = 0;
    // The on-top preference as the refresh saw it.
    QList<bool> onTopSeenByRefresh;
    std::shared_ptr<FakeLoginItem> loginItem = std::make_shared<FakeLoginItem>();

    SettingsStore::Services services() {
        SettingsStore::Services services;
        services.applyAppearance = [this](AppAppearanceMode mode) {
            appearances.append(mode);
        };
        services.selectIcon = [this](EntranceIconStyle style) {
            icons.append(style);
            return Preferences::setValue(PreferenceKeys::entranceIconStyle,
                                         EntranceIconStyles::rawValue(style));
        };
        services.refreshWindowLevel = [this] {
            ++levelRefreshes;
            onTopSeenByRefresh.append(
                Preferences::boolean(PreferenceKeys::resultWindowAlwaysOnTop));
        };
        services.loginItem = loginItem;
        return services;
    }
};

// Every state the status line went through.
class StateLog {
public:
    explicit StateLog(SettingsStore& store)
        : m_store(store) {
        QObject::connect(&store, &SettingsStore::connectionStateChanged, &m_context,
                         [this] { m_states.append(m_store.connectionState()); });
    }
    const QList<State>& states() const { return m_states; }

private:
    SettingsStore& m_store;
    QObject m_context;
    QList<State> m_states;
};

const QByteArray okAnswer = R"({"choices":[{"message":{"role":"assistant","content":"OK"}}]})";

const ZEIcon checkmark = ZEIcons::fromSystemSymbol(QStringLiteral("checkmark"));

// A form that saves without complaint.
void fillValidForm(SettingsStore& store) {
    store.updateAPIStandard(ModelAPIStandard::anthropic);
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

// The keyring is read off the main thread once the store is built.
bool secretsLoaded(const SettingsStore& store) {
    return QTest::qWaitFor([&store] { return !store.isLoadingSecrets(); }, 10000);
}

// The page's buttons, awaited: they finish once the keyring has answered.
std::optional<ModelAPIConfiguration> save(SettingsStore& store, bool showConfirmation) {
    return runTask(store.saveService(showConfirmation));
}

void finish(QCoro::Task<> task) {
    auto done = [](QCoro::Task<> task) -> QCoro::Task<bool> {
        co_await std::move(task);
        co_return true;
    };
    runTask(done(std::move(task)));
}

void reset(SettingsStore& store) {
    finish(store.resetService());
}

// Up to the moment the test's request is under way (or its save failed).
void startTest(SettingsStore& store) {
    finish(store.testConnection());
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

        Hooks hooks;
        SettingsStore store(hooks.services());
        QVERIFY(secretsLoaded(store));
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
        // The page can say where the address comes from; the rest is stored.
        QCOMPARE(store.environmentVariable(Setting::connectionURL),
                 std::optional(QStringLiteral("ZELTO_BASE_URL")));
        QCOMPARE(store.environmentVariable(Setting::apiKey), std::nullopt);
        QCOMPARE(store.environmentVariable(Setting::apiStandard), std::nullopt);
        QCOMPARE(store.environmentVariable(Setting::appearanceMode), std::nullopt);
    }

    // Rows added while the keyring is still being read join the stored
    // ones (there was nothing else to edit yet): a save then keeps them all.
    void headersAddedWhileTheKeyringIsReadJoinTheStoredOnes() {
        TestEnvironment environment;
        environment.keychain().seed(KeychainStore::customHeadersAccount, R"({"X-Stored":"one"})");
        environment.keychain().hold(std::chrono::milliseconds(5000));
        Hooks hooks;
        SettingsStore store(hooks.services());
        QVERIFY(store.isLoadingSecrets());
        store.addHeader();
        store.setHeader(store.customHeaders().last().id, QStringLiteral("X-Typed"),
                        QStringLiteral("two"));
        environment.keychain().release();
        QVERIFY(secretsLoaded(store));
        QStringList names;
        for (const auto& entry : store.customHeaders()) {
            names.append(entry.name + QLatin1Char('=') + entry.value);
        }
        QCOMPARE(names, QStringList({"X-Stored=one", "X-Typed=two"}));
    }

    // Which variable supplies a field, as requests would resolve it.
    void marksFieldsTheEnvironmentSupplies_data() {
        QTest::addColumn<QStringList>("variables"); // NAME=value
        QTest::addColumn<QString>("formProtocol");
        QTest::addColumn<int>("setting");
        QTest::addColumn<QString>("expected"); // "" for none

        const int url = int(Setting::connectionURL);
        const int key = int(Setting::apiKey);
        QTest::newRow("OpenAI key") << QStringList{"OPENAI_API_KEY=sk-env"} << "openai-compatible"
                                    << key << "OPENAI_API_KEY";
        QTest::newRow("DeepSeek key after an empty OpenAI one")
            << QStringList{"OPENAI_API_KEY=", "DEEPSEEK_API_KEY=sk"} << "openai-compatible" << key
            << "DEEPSEEK_API_KEY";
        QTest::newRow("OpenAI key does not count for Anthropic")
            << QStringList{"OPENAI_API_KEY=sk-env"} << "anthropic" << key << "";
        QTest::newRow("Anthropic address") << QStringList{"ANTHROPIC_BASE_URL=http://a"}
                                           << "anthropic" << url << "ANTHROPIC_BASE_URL";
        QTest::newRow("the environment's protocol picks the group")
            << QStringList{"ZELTO_API_STANDARD=anthropic", "ANTHROPIC_API_KEY=sk"}
            << "openai-compatible" << key << "ANTHROPIC_API_KEY";
        QTest::newRow("ZELTO_BASE_URL for both")
            << QStringList{"ZELTO_BASE_URL=http://z", "OPENAI_BASE_URL=http://o"}
            << "openai-compatible" << url << "ZELTO_BASE_URL";
        QTest::newRow("protocol") << QStringList{"ZELTO_API_STANDARD=anthropic"} << "anthropic"
                                  << int(Setting::apiStandard) << "ZELTO_API_STANDARD";
        QTest::newRow("protocol that is no raw value")
            << QStringList{"ZELTO_API_STANDARD=Anthropic"} << "openai-compatible"
            << int(Setting::apiStandard) << "";
        QTest::newRow("appearance") << QStringList{"ZELTO_APPEARANCE=dark"} << "openai-compatible"
                                    << int(Setting::appearanceMode) << "ZELTO_APPEARANCE";
    }

    void marksFieldsTheEnvironmentSupplies() {
        QFETCH(QStringList, variables);
        QFETCH(QString, formProtocol);
        QFETCH(int, setting);
        QFETCH(QString, expected);
        TestEnvironment environment;
        for (const QString& variable : variables) {
            const qsizetype equals = variable.indexOf(QLatin1Char('='));
            environment.setVariable(variable.left(equals), variable.mid(equals + 1));
        }
        Hooks hooks;
        SettingsStore store(hooks.services());
        QVERIFY(secretsLoaded(store));
        store.updateAPIStandard(*ModelAPIStandards::fromRawValue(formProtocol));
        const auto variable = store.environmentVariable(Setting(setting));
        QCOMPARE(variable.value_or(QString()), expected);
        if (Setting(setting) == Setting::apiKey && !expected.isEmpty()) {
            // The form shows the key the environment supplies.
            QVERIFY(!store.apiKey().isEmpty());
        }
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
        QTest::newRow("limit 8192") << QVariant() << QVariant(8192) << "gpt-5.2" << qint64(8192);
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
        Hooks hooks;
        SettingsStore store(hooks.services());
        QVERIFY(secretsLoaded(store));
        QCOMPARE(store.model(), model);
        QCOMPARE(store.maxOutputTokens(), limit);
    }

    void saveWritesKeychainThenPreferences() {
        TestEnvironment environment;
        Preferences::setValue(PreferenceKeys::apiKey, QStringLiteral("sk-legacy"));
        ToastProbe toasts;
        Hooks hooks;
        SettingsStore store(hooks.services());
        QVERIFY(secretsLoaded(store));
        fillValidForm(store);
        addHeader(store, QStringLiteral(" anthropic-beta "), QStringLiteral(" tools "));
        addHeader(store, QStringLiteral("  "), QStringLiteral(" "));
        QSignalSpy stateChanges(&store, &SettingsStore::connectionStateChanged);

        const auto saved = save(store, true);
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
        Hooks hooks;
        SettingsStore store(hooks.services());
        QVERIFY(secretsLoaded(store));
        fillValidForm(store);
        QVERIFY(save(store, false).has_value());
        QVERIFY(!toasts.message().has_value());
        QVERIFY(!store.savedMessage().has_value());
    }

    void emptyKeyDeletesTheItem() {
        TestEnvironment environment;
        environment.keychain().seed(KeychainStore::apiKeyAccount, "sk-old");
        environment.keychain().seed(KeychainStore::customHeadersAccount, R"({"A":"1"})");
        Hooks hooks;
        SettingsStore store(hooks.services());
        QVERIFY(secretsLoaded(store));
        fillValidForm(store);
        store.setAPIKey(QStringLiteral("   "));
        // The service authenticates through a header instead.
        addHeader(store, QStringLiteral("x-api-key"), QStringLiteral("k"));
        store.removeHeader(store.customHeaders().first().id);

        QVERIFY(save(store, true).has_value());
        QVERIFY(!environment.keychain().item(KeychainStore::apiKeyAccount));
        QCOMPARE(storedHeaders(environment.keychain()),
                 QJsonObject({{QStringLiteral("x-api-key"), QStringLiteral("k")}}));
    }

    void headerRowsDifferingInCaseGiveOneHeader() {
        TestEnvironment environment;
        Hooks hooks;
        SettingsStore store(hooks.services());
        QVERIFY(secretsLoaded(store));
        fillValidForm(store);
        addHeader(store, QStringLiteral("X-Trace"), QStringLiteral("first"));
        addHeader(store, QStringLiteral("x-trace"), QStringLiteral("second"));
        const auto saved = save(store, false);
        QVERIFY(saved.has_value());
        QCOMPARE(saved->customHeaders,
                 HeaderMap({{QStringLiteral("x-trace"), QStringLiteral("second")}}));
        // No header left: the stored item goes.
        store.removeHeader(store.customHeaders().at(0).id);
        store.removeHeader(store.customHeaders().at(0).id);
        QVERIFY(save(store, false).has_value());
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
        Hooks hooks;
        SettingsStore store(hooks.services());
        QVERIFY(secretsLoaded(store));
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

        QVERIFY(!save(store, true).has_value());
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
        Hooks hooks;
        SettingsStore store(hooks.services());
        QVERIFY(secretsLoaded(store));
        fillValidForm(store);
        addHeader(store, QStringLiteral("A"), QStringLiteral("1"));

        environment.keychain().failWritesFor(KeychainStore::customHeadersAccount,
                                             KeychainBackend::Failure{-128, QString()});
        QVERIFY(!save(store, true).has_value());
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
            KeychainBackend::Failure{2,
                                     QStringLiteral("Cannot create an item in a locked collection"),
                                     KeychainBackend::Failure::Kind::locked});
        QVERIFY(!save(store, true).has_value());
        QCOMPARE(store.connectionState(),
                 SettingsStore::ConnectionState::failed(
                     QStringLiteral("密钥环已锁定，请解锁后重试。（Cannot create an item in a "
                                    "locked collection）")));
        QVERIFY(!environment.keychain().item(KeychainStore::customHeadersAccount));
        QVERIFY(Preferences::contains(PreferenceKeys::apiKey));

        // A later successful save clears the old failure: what was saved has
        // not been tested.
        environment.keychain().failWritesFor(KeychainStore::apiKeyAccount, std::nullopt);
        QVERIFY(save(store, true).has_value());
        QCOMPARE(store.connectionState(), State::idle());
        QCOMPARE(toasts.message(), std::optional(QStringLiteral("服务配置已保存")));
    }

    // A key item whose read failed is left as it was by a save that did
    // not change the key field, whatever the form showed in its place.
    void unreadKeyIsLeftAlone_data() {
        QTest::addColumn<QString>("legacy"); // "-" for none
        QTest::addColumn<bool>("authorizationHeader");
        QTest::addColumn<bool>("saves");

        // The legacy key is what requests use meanwhile; the form shows it.
        QTest::newRow("legacy key shown") << "sk-legacy" << false << true;
        QTest::newRow("nothing shown, a header authenticates") << "-" << true << true;
        // Nothing to authenticate with but the unread item: the status says
        // the keyring could not be read, not that the key is missing.
        QTest::newRow("nothing shown") << "-" << false << false;
    }

    void unreadKeyIsLeftAlone() {
        QFETCH(QString, legacy);
        QFETCH(bool, authorizationHeader);
        QFETCH(bool, saves);
        TestEnvironment environment;
        environment.keychain().seed(KeychainStore::apiKeyAccount, "sk-kept");
        if (legacy != QLatin1String("-")) {
            Preferences::setValue(PreferenceKeys::apiKey, legacy);
        }
        environment.keychain().failFindsFor(
            KeychainStore::apiKeyAccount,
            KeychainBackend::Failure{2, QString(), KeychainBackend::Failure::Kind::locked});
        Hooks hooks;
        ToastProbe toasts;
        SettingsStore store(hooks.services());
        QVERIFY(secretsLoaded(store));
        QCOMPARE(store.apiKey(), legacy == QLatin1String("-") ? QString() : legacy);
        const QString notice = QStringLiteral("无法读取密钥环中的 API Key：密钥环已锁定，请解锁后"
                                              "重试。保存时不会改动它，除非填写新的 API Key。");
        QCOMPARE(store.connectionState(), State::failed(notice));

        store.setModel(QStringLiteral("edited-model"));
        if (authorizationHeader) {
            addHeader(store, QStringLiteral("Authorization"), QStringLiteral("Bearer t"));
        }
        QCOMPARE(save(store, true).has_value(), saves);
        QCOMPARE(store.connectionState(), State::failed(notice));
        QCOMPARE(environment.keychain().item(KeychainStore::apiKeyAccount), QByteArray("sk-kept"));
        // The legacy key may be the only copy: it stays too.
        QCOMPARE(Preferences::string(PreferenceKeys::apiKey).value_or(QStringLiteral("-")), legacy);
        QCOMPARE(Preferences::string(PreferenceKeys::model).value_or(QString()),
                 saves ? QStringLiteral("edited-model") : QString());
        QCOMPARE(toasts.message().has_value(), saves);

        // A key the user types replaces the item as usual.
        store.setAPIKey(QStringLiteral("sk-typed"));
        QVERIFY(save(store, true).has_value());
        QCOMPARE(environment.keychain().item(KeychainStore::apiKeyAccount), QByteArray("sk-typed"));
        QCOMPARE(store.connectionState(), State::idle());
    }

    // Unlocked meanwhile: the save asks again, and the form takes the real
    // key instead of writing the stale one over it.
    void keyReadableAtSaveTimeIsAdopted() {
        TestEnvironment environment;
        environment.keychain().seed(KeychainStore::apiKeyAccount, "sk-real");
        Preferences::setValue(PreferenceKeys::apiKey, QStringLiteral("sk-stale"));
        environment.keychain().failFindsFor(KeychainStore::apiKeyAccount,
                                            KeychainBackend::Failure{2, QStringLiteral("locked")});
        Hooks hooks;
        SettingsStore store(hooks.services());
        QVERIFY(secretsLoaded(store));
        QCOMPARE(store.apiKey(), QStringLiteral("sk-stale"));
        environment.keychain().failFindsFor(KeychainStore::apiKeyAccount, std::nullopt);

        const auto saved = save(store, true);
        QVERIFY(saved.has_value());
        QCOMPARE(saved->apiKey, QStringLiteral("sk-real"));
        QCOMPARE(store.apiKey(), QStringLiteral("sk-real"));
        QCOMPARE(environment.keychain().item(KeychainStore::apiKeyAccount), QByteArray("sk-real"));
        QVERIFY(!Preferences::contains(PreferenceKeys::apiKey));
        QCOMPARE(store.connectionState(), State::idle());
    }

    // The headers item: unreadable, or not a JSON object of strings. Either
    // is kept unless the rows change.
    void unusableHeadersAreKept_data() {
        QTest::addColumn<bool>("unreadable");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("notice");

        QTest::newRow("unreadable")
            << true << QByteArray(R"({"A":"1"})")
            << QStringLiteral("无法读取密钥环中的自定义 Header：密钥环已锁定，请解锁后重试。保存时"
                              "不会改动它们，除非修改 Header。");
        QTest::newRow("not an object")
            << false << QByteArray(R"(["A"])")
            << QStringLiteral("密钥环中的自定义 Header 无法解析，保存时不会改动它们，除非修改 "
                              "Header。");
        QTest::newRow("a number among the values")
            << false << QByteArray(R"({"A":1})")
            << QStringLiteral("密钥环中的自定义 Header 无法解析，保存时不会改动它们，除非修改 "
                              "Header。");
    }

    void unusableHeadersAreKept() {
        QFETCH(bool, unreadable);
        QFETCH(QByteArray, stored);
        QFETCH(QString, notice);
        TestEnvironment environment;
        environment.keychain().seed(KeychainStore::apiKeyAccount, "sk-kept");
        environment.keychain().seed(KeychainStore::customHeadersAccount, stored);
        if (unreadable) {
            environment.keychain().failFindsFor(
                KeychainStore::customHeadersAccount,
                KeychainBackend::Failure{2, QString(), KeychainBackend::Failure::Kind::locked});
        }
        Hooks hooks;
        SettingsStore store(hooks.services());
        QVERIFY(secretsLoaded(store));
        QVERIFY(store.customHeaders().isEmpty());
        QCOMPARE(store.apiKey(), QStringLiteral("sk-kept"));
        QCOMPARE(store.connectionState(), State::failed(notice));

        QVERIFY(save(store, true).has_value());
        QCOMPARE(environment.keychain().item(KeychainStore::customHeadersAccount), stored);
        QCOMPARE(store.connectionState(), State::failed(notice));
        QCOMPARE(Preferences::string(PreferenceKeys::model),
                 std::optional(QStringLiteral("gpt-5.2")));

        // Rows the user writes replace the item.
        addHeader(store, QStringLiteral("X-Team"), QStringLiteral("t"));
        QVERIFY(save(store, true).has_value());
        QCOMPARE(storedHeaders(environment.keychain()),
                 QJsonObject({{QStringLiteral("X-Team"), QStringLiteral("t")}}));
        QCOMPARE(store.connectionState(), State::idle());
    }

    void resetRestoresDefaults() {
        TestEnvironment environment;
        environment.keychain().seed(KeychainStore::apiKeyAccount, "sk-old");
        environment.keychain().seed(KeychainStore::customHeadersAccount, R"({"A":"1"})");
        Preferences::setValue(PreferenceKeys::model, QStringLiteral("m"));
        Preferences::setValue(PreferenceKeys::apiStandard, QStringLiteral("anthropic"));
        ToastProbe toasts;
        Hooks hooks;
        SettingsStore store(hooks.services());
        QVERIFY(secretsLoaded(store));
        store.setMaxOutputTokens(0);
        QVERIFY(!save(store, true).has_value());
        QCOMPARE(store.connectionState().kind, SettingsStore::ConnectionState::Kind::failed);

        reset(store);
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
        Hooks hooks;
        SettingsStore store(hooks.services());
        QVERIFY(secretsLoaded(store));
        environment.keychain().failWrites(KeychainBackend::Failure{5, QString()});

        reset(store);
        QCOMPARE(store.connectionState(),
                 SettingsStore::ConnectionState::failed(QStringLiteral("Keychain 错误：5")));
        QCOMPARE(store.apiKey(), QStringLiteral("sk-old"));
        QCOMPARE(store.model(), QStringLiteral("m"));
        QVERIFY(Preferences::contains(PreferenceKeys::model));
        QVERIFY(!toasts.message().has_value());
    }

    void loadsGeneralSettings_data() {
        QTest::addColumn<QVariant>("storedTarget");
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<QString>("target");

        QTest::newRow("stored with a region")
            << QVariant(QStringLiteral("zh-Hant-TW")) << QStringList{"en-US"} << "zh-Hant-TW";
        QTest::newRow("stored empty") << QVariant(QString()) << QStringList{"en-US"} << "";
        QTest::newRow("absent: the system's first, normalised")
            << QVariant() << QStringList{"en-US", "ja-JP"} << "en";
        QTest::newRow("absent, no system language") << QVariant() << QStringList{} << "zh-Hans";
    }

    void loadsGeneralSettings() {
        QFETCH(QVariant, storedTarget);
        QFETCH(QStringList, preferred);
        QFETCH(QString, target);
        TestEnvironment environment;
        environment.setPreferredLanguages(preferred);
        if (storedTarget.isValid()) {
            Preferences::setValue(PreferenceKeys::targetLanguage, storedTarget);
        }
        Preferences::setValue(PreferenceKeys::appearanceMode, QStringLiteral("light"));
        Preferences::setValue(PreferenceKeys::entranceIconStyle, QStringLiteral("dark"));
        Preferences::setValue(PreferenceKeys::explanationPrompt, QString());
        Preferences::setValue(PreferenceKeys::resultWindowAlwaysOnTop, true);
        // Read from the item itself, not from the stored flag.
        Preferences::setValue(PreferenceKeys::launchAtLogin, false);
        Hooks hooks;
        hooks.loginItem->setStatus(LoginItem::Status::enabled);

        SettingsStore store(hooks.services());
        QVERIFY(secretsLoaded(store));
        QCOMPARE(store.targetLanguage(), target);
        QCOMPARE(store.appearanceMode(), AppAppearanceMode::light);
        QCOMPARE(store.entranceIconStyle(), EntranceIconStyle::dark);
        QCOMPARE(store.translationPrompt(), QString());
        QCOMPARE(store.explanationPrompt(), QString());
        QVERIFY(store.resultWindowAlwaysOnTop());
        QVERIFY(store.launchAtLogin());
        // Loading applies nothing.
        QVERIFY(hooks.appearances.isEmpty());
        QVERIFY(hooks.icons.isEmpty());
        QCOMPARE(hooks.levelRefreshes, 0);
    }

    void appearanceFromTheEnvironmentIsShownAndMarked() {
        TestEnvironment environment;
        environment.setVariable(QStringLiteral("ZELTO_APPEARANCE"), QStringLiteral("dark"));
        Preferences::setValue(PreferenceKeys::appearanceMode, QStringLiteral("light"));
        Hooks hooks;
        SettingsStore store(hooks.services());
        QVERIFY(secretsLoaded(store));
        QCOMPARE(store.appearanceMode(), AppAppearanceMode::dark);
        QCOMPARE(store.environmentVariable(Setting::appearanceMode),
                 std::optional(QStringLiteral("ZELTO_APPEARANCE")));
        // Saving the page writes the environment's value into storage.
        store.saveGeneral();
        QCOMPARE(Preferences::string(PreferenceKeys::appearanceMode),
                 std::optional(QStringLiteral("dark")));
    }

    // Each immediate update writes and applies only a real change, once.
    void immediateUpdates_data() {
        QTest::addColumn<QString>("which");
        QTest::newRow("appearance") << "appearance";
        QTest::newRow("icon") << "icon";
        QTest::newRow("on top") << "onTop";
    }

    void immediateUpdates() {
        QFETCH(QString, which);
        TestEnvironment environment;
        Preferences::setValue(PreferenceKeys::appearanceMode, QStringLiteral("light"));
        Preferences::setValue(PreferenceKeys::entranceIconStyle, QStringLiteral("light"));
        Preferences::setValue(PreferenceKeys::resultWindowAlwaysOnTop, false);
        Hooks hooks;
        SettingsStore store(hooks.services());
        QVERIFY(secretsLoaded(store));
        const auto preferences = [&environment] {
            QFile file(environment.preferencesPath());
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        };
        const QByteArray untouched = preferences();
        const auto applied = [&hooks] {
            return hooks.appearances.size() + hooks.icons.size() + hooks.levelRefreshes;
        };

        // The value in force: nothing is written or applied.
        if (which == QLatin1String("appearance")) {
            store.updateAppearanceMode(AppAppearanceMode::light);
        } else if (which == QLatin1String("icon")) {
            store.updateEntranceIcon(EntranceIconStyle::light);
        } else {
            store.updateResultWindowAlwaysOnTop(false);
        }
        QCOMPARE(applied(), 0);
        QCOMPARE(preferences(), untouched);

        // A change: stored and applied once, however often it is repeated.
        for (int i = 0; i < 2; ++i) {
            if (which == QLatin1String("appearance")) {
                store.updateAppearanceMode(AppAppearanceMode::dark);
            } else if (which == QLatin1String("icon")) {
                store.updateEntranceIcon(EntranceIconStyle::dark);
            } else {
                store.updateResultWindowAlwaysOnTop(true);
            }
        }
        QCOMPARE(applied(), 1);
        if (which == QLatin1String("appearance")) {
            QCOMPARE(hooks.appearances, QList{AppAppearanceMode::dark});
            QCOMPARE(Preferences::string(PreferenceKeys::appearanceMode),
                     std::optional(QStringLiteral("dark")));
            QCOMPARE(store.appearanceMode(), AppAppearanceMode::dark);
        } else if (which == QLatin1String("icon")) {
            // The icon manager stores the style itself.
            QCOMPARE(hooks.icons, QList{EntranceIconStyle::dark});
            QCOMPARE(store.entranceIconStyle(), EntranceIconStyle::dark);
        } else {
            // The panel is re-levelled after the preference it reads is written.
            QCOMPARE(hooks.onTopSeenByRefresh, QList{true});
            QVERIFY(store.resultWindowAlwaysOnTop());
        }
    }

    void saveGeneralStoresEverything() {
        TestEnvironment environment;
        Preferences::setValue(PreferenceKeys::targetLanguage, QStringLiteral("zh-Hant-TW"));
        Hooks hooks;
        ToastProbe toasts;
        SettingsStore store(hooks.services());
        QVERIFY(secretsLoaded(store));
        store.updateAppearanceMode(AppAppearanceMode::dark);
        Preferences::remove(PreferenceKeys::appearanceMode);
        store.setLaunchAtLogin(true);

        store.saveGeneral();
        QCOMPARE(Preferences::string(PreferenceKeys::appearanceMode),
                 std::optional(QStringLiteral("dark")));
        // Stored normalised; the field keeps its text.
        QCOMPARE(Preferences::string(PreferenceKeys::targetLanguage),
                 std::optional(QStringLiteral("zh-Hant")));
        QCOMPARE(store.targetLanguage(), QStringLiteral("zh-Hant-TW"));
        QVERIFY(Preferences::contains(PreferenceKeys::resultWindowAlwaysOnTop));
        QVERIFY(!Preferences::boolean(PreferenceKeys::resultWindowAlwaysOnTop));
        QCOMPARE(hooks.loginItem->registerCount(), 1);
        QVERIFY(Preferences::boolean(PreferenceKeys::launchAtLogin));
        // Nothing is applied again.
        QCOMPARE(hooks.appearances.size(), 1);
        QCOMPARE(toasts.message(), std::optional(QStringLiteral("通用设置已保存")));
        QCOMPARE(toasts.icon(), std::optional(checkmark));
        QCOMPARE(store.savedMessage(), std::optional(QStringLiteral("通用设置已保存")));
        QCOMPARE(store.generalFailure(), std::nullopt);
    }

    void saveGeneralBringsTheLoginItemInLine_data() {
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("registers");
        QTest::addColumn<int>("unregisters");

        QTest::newRow("on, not registered: register") << true << false << 1 << 0;
        QTest::newRow("on, enabled: leave alone") << true << true << 0 << 0;
        QTest::newRow("off, enabled: unregister") << false << true << 0 << 1;
        QTest::newRow("off, not registered: leave alone") << false << false << 0 << 0;
    }

    void saveGeneralBringsTheLoginItemInLine() {
        QFETCH(bool, on);
        QFETCH(bool, enabled);
        QFETCH(int, registers);
        QFETCH(int, unregisters);
        TestEnvironment environment;
        Hooks hooks;
        SettingsStore store(hooks.services());
        QVERIFY(secretsLoaded(store));
        hooks.loginItem->setStatus(enabled ? LoginItem::Status::enabled
                                           : LoginItem::Status::notRegistered);
        store.setLaunchAtLogin(on);
        // Flipping the switch alone changes nothing.
        QCOMPARE(hooks.loginItem->registerCount() + hooks.loginItem->unregisterCount(), 0);
        store.saveGeneral();
        QCOMPARE(hooks.loginItem->registerCount(), registers);
        QCOMPARE(hooks.loginItem->unregisterCount(), unregisters);
        QCOMPARE(Preferences::boolean(PreferenceKeys::launchAtLogin), on);
        QVERIFY(Preferences::contains(PreferenceKeys::launchAtLogin));
    }

    void loginItemFailureStopsTheGeneralSave() {
        TestEnvironment environment;
        Hooks hooks;
        ToastProbe toasts;
        SettingsStore store(hooks.services());
        QVERIFY(secretsLoaded(store));
        hooks.loginItem->failWith(QStringLiteral("无法设置登录时启动：Permission denied"));
        store.setTargetLanguage(QStringLiteral("ja-JP"));
        store.setLaunchAtLogin(true);
        QSignalSpy failures(&store, &SettingsStore::generalFailureChanged);

        store.saveGeneral();
        // Steps 1 to 3 stay done.
        QVERIFY(Preferences::contains(PreferenceKeys::appearanceMode));
        QCOMPARE(Preferences::string(PreferenceKeys::targetLanguage),
                 std::optional(QStringLiteral("ja")));
        QVERIFY(Preferences::contains(PreferenceKeys::resultWindowAlwaysOnTop));
        QVERIFY(!Preferences::contains(PreferenceKeys::launchAtLogin));
        QVERIFY(!toasts.message().has_value());
        QVERIFY(!store.savedMessage().has_value());
        // Shown on both pages; the switch tells what the desktop will do.
        const QString text = QStringLiteral("无法设置登录时启动：Permission denied");
        QCOMPARE(store.connectionState(), State::failed(text));
        QCOMPARE(store.generalFailure(), std::optional(text));
        QCOMPARE(failures.count(), 1);
        QVERIFY(!store.launchAtLogin());

        // A later save that succeeds clears the general page's text.
        hooks.loginItem->failWith(std::nullopt);
        store.setLaunchAtLogin(true);
        store.saveGeneral();
        QCOMPARE(store.generalFailure(), std::nullopt);
        QVERIFY(Preferences::boolean(PreferenceKeys::launchAtLogin));
        QCOMPARE(hooks.loginItem->status(), LoginItem::Status::enabled);
    }

    void savePromptsStoresExactlyWhatWasTyped() {
        TestEnvironment environment;
        Preferences::setValue(PreferenceKeys::translationPrompt, QStringLiteral("old"));
        Hooks hooks;
        ToastProbe toasts;
        SettingsStore store(hooks.services());
        QVERIFY(secretsLoaded(store));
        QCOMPARE(store.translationPrompt(), QStringLiteral("old"));
        store.setTranslationPrompt(QString());
        store.setExplanationPrompt(QStringLiteral("  "));
        store.savePrompts();
        // Empty stays stored as empty, not removed.
        QVERIFY(Preferences::contains(PreferenceKeys::translationPrompt));
        QCOMPARE(Preferences::string(PreferenceKeys::translationPrompt), std::optional(QString()));
        QCOMPARE(Preferences::string(PreferenceKeys::explanationPrompt),
                 std::optional(QStringLiteral("  ")));
        QCOMPARE(toasts.message(), std::optional(QStringLiteral("Prompt 已保存")));
    }

    // Two saves within two seconds: the first one's clearing takes the
    // message away two seconds after the first save.
    // A save that stored nothing is a failure, never a confirmation.
    void unwritablePreferencesAreNotConfirmed_data() {
        QTest::addColumn<BrokenPreferences::Fault>("fault");
        QTest::addColumn<QString>("page");

        const QList<std::pair<const char*, BrokenPreferences::Fault>> faults{
            {"directory", BrokenPreferences::Fault::fileIsADirectory},
            {"no folder", BrokenPreferences::Fault::folderCannotBeMade},
            {"read-only file", BrokenPreferences::Fault::readOnlyFile},
            {"read-only folder", BrokenPreferences::Fault::readOnlyFolder},
        };
        for (const auto& [faultName, fault] : faults) {
            for (const char* page : {"general", "prompts", "service", "reset"}) {
                // Without its folder the file holds nothing a reset could
                // leave behind: that reset is done.
                if (fault == BrokenPreferences::Fault::folderCannotBeMade &&
                    QLatin1String(page) == QLatin1String("reset")) {
                    continue;
                }
                QTest::addRow("%s, %s", faultName, page) << fault << QString::fromLatin1(page);
            }
        }
    }

    void unwritablePreferencesAreNotConfirmed() {
        QFETCH(BrokenPreferences::Fault, fault);
        QFETCH(QString, page);
        TestEnvironment environment;
        BrokenPreferences broken(environment, fault,
                                 "[General]\nzelto.targetLanguage=fr\nzelto.model=stored-model\n");
        if (!broken.holds()) {
            QSKIP("this user writes read-only files");
        }
        Hooks hooks;
        SettingsStore store(hooks.services());
        QVERIFY(secretsLoaded(store));
        ToastProbe toast;
        if (page == QLatin1String("general")) {
            store.setTargetLanguage(QStringLiteral("ja"));
            store.saveGeneral();
        } else if (page == QLatin1String("prompts")) {
            store.setTranslationPrompt(QStringLiteral("Translate into {language}."));
            store.savePrompts();
        } else if (page == QLatin1String("service")) {
            fillValidForm(store);
            QVERIFY(!save(store, true).has_value());
        } else {
            // What the file still holds would be back at the next start.
            store.setModel(QStringLiteral("my-model"));
            reset(store);
        }
        QCOMPARE(store.savedMessage(), std::nullopt);
        QVERIFY(!toast.message() || toast.icon() != checkmark);
        // The service page's status line says it, and so does the page that
        // was saved, naming the file that could not be written.
        QCOMPARE(store.connectionState().kind, State::Kind::failed);
        const QString failure = store.connectionState().message;
        QVERIFY2(failure.contains(QFileInfo(broken.path()).absolutePath()), qPrintable(failure));
        if (page == QLatin1String("general")) {
            QCOMPARE(store.generalFailure(), std::optional(failure));
        } else if (page == QLatin1String("prompts")) {
            QCOMPARE(toast.message(), std::optional(failure));
        }
        // The edits stay in the form for another try.
        if (page == QLatin1String("general")) {
            QCOMPARE(store.targetLanguage(), QStringLiteral("ja"));
        } else if (page == QLatin1String("prompts")) {
            QCOMPARE(store.translationPrompt(), QStringLiteral("Translate into {language}."));
        } else if (page == QLatin1String("service")) {
            QCOMPARE(store.connectionURL(), QStringLiteral("  https://models.example.com/v1  "));
        } else {
            QCOMPARE(store.model(), QStringLiteral("my-model"));
        }
    }

    // The appearance, the icon and the on-top switch take effect at once;
    // when the file cannot keep them the General page says so, and the
    // choice still holds for this session.
    void unwritableImmediateSettingsAreSaid_data() {
        QTest::addColumn<BrokenPreferences::Fault>("fault");
        QTest::addColumn<QString>("setting");
        const QList<std::pair<const char*, BrokenPreferences::Fault>> faults{
            {"directory", BrokenPreferences::Fault::fileIsADirectory},
            {"read-only file", BrokenPreferences::Fault::readOnlyFile},
        };
        for (const auto& [faultName, fault] : faults) {
            for (const char* setting : {"appearance", "icon", "on top"}) {
                QTest::addRow("%s, %s", faultName, setting)
                    << fault << QString::fromLatin1(setting);
            }
        }
    }

    void unwritableImmediateSettingsAreSaid() {
        QFETCH(BrokenPreferences::Fault, fault);
        QFETCH(QString, setting);
        TestEnvironment environment;
        BrokenPreferences broken(environment, fault, "[General]\nzelto.targetLanguage=fr\n");
        if (!broken.holds()) {
            QSKIP("this user writes read-only files");
        }
        Hooks hooks;
        SettingsStore store(hooks.services());
        QVERIFY(secretsLoaded(store));
        if (setting == QLatin1String("appearance")) {
            store.updateAppearanceMode(store.appearanceMode() == AppAppearanceMode::dark
                                           ? AppAppearanceMode::light
                                           : AppAppearanceMode::dark);
            QCOMPARE(hooks.appearances.size(), 1);
        } else if (setting == QLatin1String("icon")) {
            store.updateEntranceIcon(store.entranceIconStyle() == EntranceIconStyle::dark
                                         ? EntranceIconStyle::light
                                         : EntranceIconStyle::dark);
            QCOMPARE(hooks.icons.size(), 1);
        } else {
            store.updateResultWindowAlwaysOnTop(!store.resultWindowAlwaysOnTop());
            QCOMPARE(hooks.levelRefreshes, 1);
        }
        QVERIFY(store.generalFailure().has_value());
        QVERIFY2(store.generalFailure()->contains(QFileInfo(broken.path()).absolutePath()),
                 qPrintable(*store.generalFailure()));
    }

    void savedMessageClearsTwoSecondsAfterTheFirstOfEqualSaves() {
        TestEnvironment environment;
        Hooks hooks;
        SettingsStore store(hooks.services());
        QVERIFY(secretsLoaded(store));
        QElapsedTimer clock;
        clock.start();
        store.savePrompts();
        QTest::qWait(900);
        store.savePrompts();
        QTRY_VERIFY_WITH_TIMEOUT(!store.savedMessage().has_value(), 5000);
        QVERIFY2(clock.elapsed() < 2800, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(clock.elapsed() >= 1900);
    }

    void protocolSwitch_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("expectedURL");
        QTest::addColumn<QString>("expectedModel");

        const QString openAI = QStringLiteral("https://api.openai.com/v1");
        const QString anthropic = QStringLiteral("https://api.anthropic.com/v1");
        QTest::newRow("OpenAI defaults with a trailing slash")
            << "openai-compatible" << openAI + "/"
            << "deepseek-chat"
            << "anthropic" << anthropic << "claude-sonnet-4-6";
        QTest::newRow("empty address and blank model")
            << "openai-compatible"
            << " / "
            << " \n"
            << "anthropic" << anthropic << "claude-sonnet-4-6";
        QTest::newRow("the user's own address and model stay") << "openai-compatible"
                                                               << "https://proxy.example/v1"
                                                               << "my-model"
                                                               << "anthropic"
                                                               << "https://proxy.example/v1"
                                                               << "my-model";
        QTest::newRow("gpt-5.2 and deepseek-reasoner count as defaults")
            << "openai-compatible" << openAI << " deepseek-reasoner "
            << "anthropic" << anthropic << "claude-sonnet-4-6";
        QTest::newRow("the address compares case-sensitively") << "openai-compatible"
                                                               << "https://API.openai.com/v1"
                                                               << "gpt-5.2"
                                                               << "anthropic"
                                                               << "https://API.openai.com/v1"
                                                               << "claude-sonnet-4-6";
        QTest::newRow("back to OpenAI with a claude- model")
            << "anthropic" << anthropic << "claude-opus-4"
            << "openai-compatible" << openAI << "gpt-5.2";
        QTest::newRow("a capital Claude stays") << "anthropic" << anthropic << "Claude-opus"
                                                << "openai-compatible" << openAI << "Claude-opus";
        QTest::newRow("an OpenAI default model is no Anthropic default") << "anthropic"
                                                                         << "https://proxy.example"
                                                                         << "gpt-5.2"
                                                                         << "openai-compatible"
                                                                         << "https://proxy.example"
                                                                         << "gpt-5.2";
    }

    void protocolSwitch() {
        QFETCH(QString, from);
        QFETCH(QString, url);
        QFETCH(QString, model);
        QFETCH(QString, to);
        QFETCH(QString, expectedURL);
        QFETCH(QString, expectedModel);
        TestEnvironment environment;
        Preferences::setValue(PreferenceKeys::apiStandard, from);
        Hooks hooks;
        SettingsStore store(hooks.services());
        QVERIFY(secretsLoaded(store));
        store.setConnectionURL(url);
        store.setModel(model);
        store.setMaxOutputTokens(0);
        QVERIFY(!save(store, true).has_value());
        QCOMPARE(store.connectionState().kind, State::Kind::failed);

        store.updateAPIStandard(*ModelAPIStandards::fromRawValue(to));
        QCOMPARE(ModelAPIStandards::rawValue(store.apiStandard()), to);
        QCOMPARE(store.connectionURL(), expectedURL);
        QCOMPARE(store.model(), expectedModel);
        QCOMPARE(store.connectionState(), State::idle());
        // Nothing is stored by switching.
        QCOMPARE(Preferences::string(PreferenceKeys::apiStandard), std::optional(from));
    }

    void switchingToTheCurrentProtocolChangesNothing() {
        TestEnvironment environment;
        Hooks hooks;
        SettingsStore store(hooks.services());
        QVERIFY(secretsLoaded(store));
        store.setModel(QString());
        QVERIFY(!save(store, true).has_value());
        const State failed = store.connectionState();
        store.updateAPIStandard(ModelAPIStandard::openAICompatible);
        QCOMPARE(store.model(), QString());
        QCOMPARE(store.connectionState(), failed);
    }

    // The test asks the service over what the save stored, with the two
    // fixed messages at temperature 0.
    void connectionTestOutcomes_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected"); // "" for success

        QTest::newRow("an answer") << 200 << okAnswer << "";
        QTest::newRow("any answer counts")
            << 200 << QByteArray(R"({"choices":[{"message":{"role":"assistant","content":"no"}}]})")
            << "";
        QTest::newRow("the service's own message")
            << 401 << QByteArray(R"({"error":{"message":"Incorrect API key","type":"auth"}})")
            << "Incorrect API key";
        QTest::newRow("an empty answer")
            << 200 << QByteArray(R"({"choices":[{"message":{"role":"assistant","content":""}}]})")
            << "服务没有返回内容，请稍后重试。";
    }

    void connectionTestOutcomes() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        TestEnvironment environment;
        FakeModelServer server;
        server.enqueue(FakeModelServer::json(status, body));
        Hooks hooks;
        ToastProbe toasts;
        SettingsStore store(hooks.services());
        QVERIFY(secretsLoaded(store));
        store.setConnectionURL(server.baseUrl());
        store.setAPIKey(QStringLiteral("sk-test"));
        StateLog log(store);

        startTest(store);
        QCOMPARE(store.connectionState(), State::testing());
        const State end = expected.isEmpty() ? State::success() : State::failed(expected);
        QTRY_COMPARE_WITH_TIMEOUT(store.connectionState(), end, 10000);
        QCOMPARE(log.states(), (QList<State>{State::testing(), end}));
        // Saved first, without a confirmation.
        QCOMPARE(environment.keychain().item(KeychainStore::apiKeyAccount), QByteArray("sk-test"));
        QVERIFY(!toasts.message().has_value());

        const FakeModelServer::Request request = server.lastRequest();
        QCOMPARE(request.path, QStringLiteral("/v1/chat/completions"));
        QCOMPARE(request.header(QStringLiteral("Authorization")), QStringLiteral("Bearer sk-test"));
        const QJsonObject sent = QJsonDocument::fromJson(request.body).object();
        QCOMPARE(sent.value(QStringLiteral("temperature")).toDouble(-1), 0.0);
        QCOMPARE(sent.value(QStringLiteral("messages")).toArray(),
                 QJsonArray({QJsonObject{{"role", "system"}, {"content", "Reply with OK only."}},
                             QJsonObject{{"role", "user"}, {"content", "ping"}}}));
    }

    void connectionTestTransportFailure() {
        TestEnvironment environment;
        quint16 closedPort = 0;
        {
            FakeModelServer gone;
            closedPort = gone.port();
        }
        Hooks hooks;
        SettingsStore store(hooks.services());
        QVERIFY(secretsLoaded(store));
        store.setConnectionURL(QStringLiteral("http://127.0.0.1:%1/v1").arg(closedPort));
        store.setAPIKey(QStringLiteral("sk-test"));
        startTest(store);
        QTRY_COMPARE_WITH_TIMEOUT(store.connectionState().kind, State::Kind::failed, 10000);
        QVERIFY2(store.connectionState().message.startsWith(QStringLiteral("网络连接失败：")),
                 qPrintable(store.connectionState().message));
    }

    void invalidFormIsNeverSent() {
        TestEnvironment environment;
        FakeModelServer server;
        server.enqueue(FakeModelServer::json(200, okAnswer));
        Hooks hooks;
        SettingsStore store(hooks.services());
        QVERIFY(secretsLoaded(store));
        store.setConnectionURL(server.baseUrl());
        store.setAPIKey(QStringLiteral("sk-test"));
        addHeader(store, QStringLiteral("X-Team"), QString());
        startTest(store);
        QCOMPARE(store.connectionState(),
                 State::failed(QStringLiteral("Header“X-Team”格式无效。")));
        QTest::qWait(300);
        QVERIFY(server.requests().isEmpty());
    }

    // What ends a running test before it answers: another press, a reset, a
    // protocol switch, a save of other values. The cancelled test writes
    // nothing, even when its answer arrives later.
    void interruptedTests_data() {
        QTest::addColumn<QString>("interruption");
        QTest::addColumn<QList<State>>("states");

        QTest::newRow("a second press")
            << "test" << QList<State>{State::testing(), State::success()};
        QTest::newRow("reset") << "reset" << QList<State>{State::testing(), State::idle()};
        QTest::newRow("protocol switch")
            << "switch" << QList<State>{State::testing(), State::idle()};
        QTest::newRow("saving other values")
            << "save other" << QList<State>{State::testing(), State::idle()};
        // The same values as under test: the running test still speaks for
        // them.
        QTest::newRow("saving the tested values")
            << "save same" << QList<State>{State::testing(), State::failed("late failure")};
    }

    void interruptedTests() {
        QFETCH(QString, interruption);
        QFETCH(QList<State>, states);
        TestEnvironment environment;
        FakeModelServer server;
        // The first request answers late with a failure; a second one at once.
        FakeModelServer::Response late =
            FakeModelServer::json(500, R"({"error":{"message":"late failure","type":"server"}})");
        late.delayBeforeHead = 1500ms;
        server.enqueue(late);
        server.enqueue(FakeModelServer::json(200, okAnswer));
        Hooks hooks;
        SettingsStore store(hooks.services());
        QVERIFY(secretsLoaded(store));
        store.setConnectionURL(server.baseUrl());
        store.setAPIKey(QStringLiteral("sk-test"));
        StateLog log(store);

        startTest(store);
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 5000);
        if (interruption == QLatin1String("test")) {
            startTest(store);
        } else if (interruption == QLatin1String("reset")) {
            reset(store);
        } else if (interruption == QLatin1String("switch")) {
            store.updateAPIStandard(ModelAPIStandard::anthropic);
        } else if (interruption == QLatin1String("save other")) {
            store.setModel(QStringLiteral("other-model"));
            QVERIFY(save(store, true).has_value());
        } else {
            QVERIFY(save(store, true).has_value());
        }
        QTRY_COMPARE_WITH_TIMEOUT(log.states().size(), states.size(), 10000);
        // Well past the late answer.
        QTest::qWait(2000);
        QCOMPARE(log.states(), states);
    }

    // "保存配置" after a test has ended: a save of exactly the tested values
    // keeps what the test found; any other save says nothing was tested.
    void saveAfterAnEndedTest_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("steps"); // "model X", "bad header", "save"
        QTest::addColumn<bool>("keeps");

        QTest::newRow("success, same values") << 200 << QStringList{"save"} << true;
        QTest::newRow("failure, same values") << 401 << QStringList{"save"} << true;
        QTest::newRow("saved twice") << 200 << QStringList{"save", "save"} << true;
        QTest::newRow("other values") << 200 << QStringList{"model other", "save"} << false;
        QTest::newRow("only spaces added") << 200 << QStringList{"model  gpt-5.2 ", "save"} << true;
        QTest::newRow("changed, saved, changed back")
            << 200 << QStringList{"model other", "save", "model gpt-5.2", "save"} << false;
        QTest::newRow("a failed save in between")
            << 200 << QStringList{"bad header", "save", "good header", "save"} << false;
    }
    void saveAfterAnEndedTest() {
        QFETCH(int, status);
        QFETCH(QStringList, steps);
        QFETCH(bool, keeps);
        TestEnvironment environment;
        FakeModelServer server;
        server.enqueue(
            status == 200
                ? FakeModelServer::json(200, okAnswer)
                : FakeModelServer::json(
                      status, R"({"error":{"message":"Incorrect API key","type":"auth"}})"));
        Hooks hooks;
        SettingsStore store(hooks.services());
        QVERIFY(secretsLoaded(store));
        store.setConnectionURL(server.baseUrl());
        store.setAPIKey(QStringLiteral("sk-test"));
        store.setModel(QStringLiteral("gpt-5.2"));

        startTest(store);
        const State tested =
            status == 200 ? State::success() : State::failed(QStringLiteral("Incorrect API key"));
        QTRY_COMPARE_WITH_TIMEOUT(store.connectionState(), tested, 10000);

        for (const QString& step : steps) {
            if (step.startsWith(QLatin1String("model "))) {
                store.setModel(step.mid(6));
            } else if (step == QLatin1String("bad header")) {
                addHeader(store, QStringLiteral("X-Team"), QString());
            } else if (step == QLatin1String("good header")) {
                store.removeHeader(store.customHeaders().last().id);
            } else {
                save(store, true);
            }
        }
        QCOMPARE(store.connectionState(), keeps ? tested : State::idle());
        // Every save stored and confirmed its values all the same.
        QCOMPARE(Preferences::string(PreferenceKeys::model),
                 std::optional(TextUtilities::trimmed(store.model())));
        QCOMPARE(server.requests().size(), 1);
    }

    // Requests resolve the environment first, but the test uses exactly the
    // values the save stored.
    void connectionTestIgnoresTheEnvironment() {
        TestEnvironment environment;
        FakeModelServer server;
        server.enqueue(FakeModelServer::json(200, okAnswer));
        quint16 closedPort = 0;
        {
            FakeModelServer gone;
            closedPort = gone.port();
        }
        environment.setVariable(QStringLiteral("ZELTO_BASE_URL"),
                                QStringLiteral("http://127.0.0.1:%1/v1").arg(closedPort));
        environment.setVariable(QStringLiteral("OPENAI_API_KEY"), QStringLiteral("sk-env"));
        Hooks hooks;
        SettingsStore store(hooks.services());
        QVERIFY(secretsLoaded(store));
        QCOMPARE(store.apiKey(), QStringLiteral("sk-env"));
        store.setConnectionURL(server.baseUrl());
        store.setAPIKey(QStringLiteral("sk-form"));
        startTest(store);
        QTRY_COMPARE_WITH_TIMEOUT(store.connectionState(), State::success(), 10000);
        QCOMPARE(server.lastRequest().header(QStringLiteral("Authorization")),
                 QStringLiteral("Bearer sk-form"));
    }
};

QTEST_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
