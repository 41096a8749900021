#pragma once

#include "Core/Async/TaskHandle.h"
#include "Services/AppConfig.h"
#include "Services/ModelAPIConfiguration.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class LoginItem;
namespace Async {
class Mutex;
}

// What the settings window edits, loaded once when the store is built. The
// appearance, the icon style and the on-top switch take effect the moment
// they change; everything else stays in memory until a page saves it, so
// unsaved edits survive closing and reopening the window. Main thread only.
//
// The keyring is never asked on the main thread (it may wait for the user
// at an unlock prompt): the key and the headers are loaded off it right
// after construction, and the service page's save, reset and test wait for
// the keyring without holding the window up. Keyring work runs in the order
// it was asked for: a save waits for the load, a second save for the first.
class SettingsStore : public QObject {
    Q_OBJECT

public:
    // One editable header row; identifiers are never stored.
    struct HeaderEntry {
        QUuid id;
        QString name;
        QString value;

        bool operator==(const HeaderEntry& other) const = default;
    };

    // What the service page's status line shows.
    struct ConnectionState {
        enum class Kind { idle, testing, success, failed };
        Kind kind = Kind::idle;
        QString message; // the failure's text

        static ConnectionState idle() { return {}; }
        static ConnectionState testing() { return {Kind::testing, {}}; }
        static ConnectionState success() { return {Kind::success, {}}; }
        static ConnectionState failed(const QString& message) { return {Kind::failed, message}; }
        bool operator==(const ConnectionState& other) const = default;
    };

    // What the store applies the immediate settings with; tests record them.
    struct Services {
        std::function<void(AppAppearanceMode)> applyAppearance;
        // False when the choice could not be stored.
        std::function<bool(EntranceIconStyle)> selectIcon;
        std::function<void()> refreshWindowLevel;
        std::shared_ptr<LoginItem> loginItem;

        // AppearanceManager, AppIconManager, ResultWindowPresenter and the
        // desktop's login item.
        static Services standard();
    };

    static inline const QString serviceSavedMessage = QStringLiteral("服务配置已保存");
    static inline const QString serviceResetMessage = QStringLiteral("模型配置已恢复默认");
    static inline const QString generalSavedMessage = QStringLiteral("通用设置已保存");
    static inline const QString promptsSavedMessage = QStringLiteral("Prompt 已保存");
    static inline const QString testSystemMessage = QStringLiteral("Reply with OK only.");
    static inline const QString testUserMessage = QStringLiteral("ping");
    // How long savedMessage holds a confirmation.
    static constexpr int savedMessageMilliseconds = 2000;

    // The address and the model a protocol switch fills in.
    static QString defaultConnectionURL(ModelAPIStandard standard);
    static QString defaultModel(ModelAPIStandard standard);

    // Loads every field.
    explicit SettingsStore(QObject* parent = nullptr);
    explicit SettingsStore(Services services, QObject* parent = nullptr);
    ~SettingsStore() override;

    // True until the key and the headers have come from the keyring. A
    // field edited meanwhile keeps the user's text.
    bool isLoadingSecrets() const { return m_loadingSecrets; }

    // The service form.
    ModelAPIStandard apiStandard() const { return m_apiStandard; }
    // Switches the form's protocol: an address or a model that counts as
    // the old protocol's default becomes the new one's; a running test is
    // cancelled and the status goes back to idle. Stores nothing.
    void updateAPIStandard(ModelAPIStandard standard);
    QString connectionURL() const { return m_connectionURL; }
    void setConnectionURL(const QString& url);
    QString apiKey() const { return m_apiKey; }
    void setAPIKey(const QString& key);
    QString model() const { return m_model; }
    void setModel(const QString& model);
    qint64 maxOutputTokens() const { return m_maxOutputTokens; }
    void setMaxOutputTokens(qint64 limit);

    const QList<HeaderEntry>& customHeaders() const { return m_customHeaders; }
    void addHeader();
    void setHeader(const QUuid& id, const QString& name, const QString& value);
    void removeHeader(const QUuid& id);

    // The variable that supplies a setting at every request, whatever is
    // stored (the address and the key by the form's protocol unless the
    // environment fixes the protocol); nullopt when none does.
    std::optional<QString> environmentVariable(AppConfig::EnvironmentSetting setting) const;

    // The general page.
    AppAppearanceMode appearanceMode() const { return m_appearanceMode; }
    void updateAppearanceMode(AppAppearanceMode mode);
    EntranceIconStyle entranceIconStyle() const { return m_entranceIconStyle; }
    void updateEntranceIcon(EntranceIconStyle style);
    QString targetLanguage() const { return m_targetLanguage; }
    void setTargetLanguage(const QString& language);
    bool launchAtLogin() const { return m_launchAtLogin; }
    void setLaunchAtLogin(bool on);
    bool resultWindowAlwaysOnTop() const { return m_resultWindowAlwaysOnTop; }
    void updateResultWindowAlwaysOnTop(bool on);
    // Stores the appearance, the target language (normalised) and the
    // on-top switch, brings the login item into line with launchAtLogin,
    // stores that, and confirms. A login-item failure stops it after the
    // first three steps, is shown on both pages, and the switch shows the
    // item's real status again. Preferences that cannot be written are
    // shown the same way, and stop it before the login item.
    void saveGeneral();
    // The general page's status text: the last save's failure, if any.
    std::optional<QString> generalFailure() const { return m_generalFailure; }

    // The advanced page.
    QString translationPrompt() const { return m_translationPrompt; }
    void setTranslationPrompt(const QString& prompt);
    QString explanationPrompt() const { return m_explanationPrompt; }
    void setExplanationPrompt(const QString& prompt);
    // Stores both exactly as typed (an empty text stays an empty text).
    // Preferences that cannot be written are said in a notice and on the
    // service page's status line.
    void savePrompts();

    const ConnectionState& connectionState() const { return m_connectionState; }
    std::optional<QString> savedMessage() const { return m_savedMessage; }

    // Validates the form, then writes the key, drops the legacy key, writes
    // the headers and the preferences, in that order. The first failure
    // stops it and goes to the status line; gives the validated
    // configuration on success. A keyring item that could not be read is
    // left as it is unless its field was changed. The page's save
    // (showConfirmation) puts the status line back to idle unless it shows
    // a test (running or ended) of exactly the values saved. Completes once
    // the keyring has answered; the task may be dropped.
    QCoro::Task<std::optional<ModelAPIConfiguration>> saveService(bool showConfirmation);
    // Cancels a running test, deletes the stored service configuration and
    // restores the form's defaults once the keyring has done so. Preferences
    // that cannot be written are a failure: the form keeps its values.
    QCoro::Task<> resetService();
    // Saves the form (without a confirmation), then asks the service for a
    // one-word answer over exactly what was saved. A second test cancels
    // the first, which then writes nothing; so do a reset and a protocol
    // switch, also while the test's save still waits for the keyring.
    QCoro::Task<> testConnection();

signals:
    void apiStandardChanged();
    void connectionURLChanged();
    void apiKeyChanged();
    void modelChanged();
    void maxOutputTokensChanged();
    void customHeadersChanged();
    void appearanceModeChanged();
    void entranceIconStyleChanged();
    void targetLanguageChanged();
    void launchAtLoginChanged();
    void resultWindowAlwaysOnTopChanged();
    void translationPromptChanged();
    void explanationPromptChanged();
    void connectionStateChanged();
    void savedMessageChanged();
    void generalFailureChanged();
    void loadingSecretsChanged();

private:
    // The form as a configuration: fields trimmed, one header per name
    // ignoring case (the last row wins). Throws DeepSeekError.
    ModelAPIConfiguration serviceConfiguration() const;
    // tested: the values a test state (running, succeeded, failed) speaks
    // for; every other state speaks for none.
    void setConnectionState(const ConnectionState& state,
                            std::optional<ModelAPIConfiguration> tested = std::nullopt);
    void setGeneralFailure(const std::optional<QString>& failure);
    // Tells the General page when an immediate setting could not be stored.
    void sayIfUnstored(bool stored);
    void showSaved(const QString& message);
    // A save that could not write the preferences.
    static QString unstoredMessage();
    void cancelConnectionTest();
    QCoro::Task<> runConnectionTest(TaskHandle task, ModelAPIConfiguration configuration);

    // What the keyring answered for the key and the headers.
    struct Secrets {
        AppConfig::Resolved<std::optional<QString>> key;
        AppConfig::Resolved<HeaderMap> headers;
        bool keyPresent = false;     // the key's item exists
        bool headersPresent = false; // the headers' item exists
    };
    // Blocks: runs on the keyring's thread.
    // Both items, read on the keyring thread.
    static QCoro::Task<std::shared_ptr<Secrets>> readSecrets();
    QCoro::Task<> loadSecrets();
    // Keyring items whose read failed, and what their fields held when
    // loaded: an item stays untouched while its field is unchanged.
    bool keyUnreadAndUnchanged() const;
    bool headersUnreadAndUnchanged() const;
    // Asks the keyring again for unread items whose fields are unchanged.
    QCoro::Task<> rereadUnreadItems();
    QCoro::Task<std::optional<ModelAPIConfiguration>> saveServiceInOrder(bool showConfirmation);
    QCoro::Task<> resetServiceInOrder();
    // What the status line says about unread items; empty when none.
    QString keyringNotice() const;

    Services m_services;

    ModelAPIStandard m_apiStandard = ModelAPIStandard::openAICompatible;
    QString m_connectionURL;
    QString m_apiKey;
    QString m_model;
    qint64 m_maxOutputTokens = 0;
    QList<HeaderEntry> m_customHeaders;
    AppAppearanceMode m_appearanceMode = AppAppearanceMode::system;
    EntranceIconStyle m_entranceIconStyle = EntranceIconStyle::light;
    QString m_targetLanguage;
    bool m_launchAtLogin = false;
    bool m_resultWindowAlwaysOnTop = false;
    QString m_translationPrompt;
    QString m_explanationPrompt;
    ConnectionState m_connectionState;
    std::optional<QString> m_savedMessage;
    std::optional<QString> m_generalFailure;

    TaskHandle m_connectionTask;
    // What the status line's test, running or ended, was started with;
    // empty while the status line says anything else.
    std::optional<ModelAPIConfiguration> m_testedConfiguration;

    std::optional<AppConfig::KeychainProblem> m_keyProblem;
    QString m_loadedAPIKey;
    std::optional<AppConfig::KeychainProblem> m_headersProblem;
    QList<std::pair<QString, QString>> m_loadedHeaders;

    bool m_loadingSecrets = true;
    // Edited by the user before the keyring answered.
    bool m_apiKeyTouched = false;
    bool m_headersTouched = false;
    // Bumped by a reset and a protocol switch: a test whose save was still
    // waiting then is not started.
    quint64 m_formEpoch = 0;
    // Keyring work of this store, one piece at a time in the order asked.
    // Shared with the coroutines, which may outlive the store.
    std::shared_ptr<Async::Mutex> m_keyringOrder;
};
