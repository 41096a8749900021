#include "Features/Settings/SettingsStore.h"

#include "Core/Error.h"
#include "Core/TextUtilities.h"
#include "Core/Theme/AppIconManager.h"
#include "Core/Theme/AppearanceManager.h"
#include "Features/Result/ResultPanelWindow.h"
#include "Features/Result/ResultWindowPresenter.h"
#include "Features/Toast/ToastWindow.h"
#include "Platform/Autostart/LoginItem.h"
#include "Platform/PlatformLayers.h"
#include "Platform/Preferences/Preferences.h"
#include "Services/DeepSeekError.h"
#include "Services/KeychainStore.h"
#include "Services/ModelClient.h"

#include <QCollator>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

const QString anthropicDefaultURL = QStringLiteral("https://api.anthropic.com/v1");
const QString anthropicDefaultModel = QStringLiteral("claude-sonnet-4-6");

QList<std::pair<QString, QString>> rowContents(const QList<SettingsStore::HeaderEntry>& rows) {
    QList<std::pair<QString, QString>> contents;
    for (const SettingsStore::HeaderEntry& row : rows) {
        contents.append({row.name, row.value});
    }
    return contents;
}

QList<SettingsStore::HeaderEntry> sortedRows(const HeaderMap& headers) {
    QList<SettingsStore::HeaderEntry> rows;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        rows.append(SettingsStore::HeaderEntry{QUuid::createUuid(), it.key(), it.value()});
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(
        rows.begin(), rows.end(),
        [&collator](const SettingsStore::HeaderEntry& a, const SettingsStore::HeaderEntry& b) {
            return collator.compare(a.name, b.name) < 0;
        });
    return rows;
}

// The address without the spaces and slashes at its ends.
QString strippedAddress(const QString& url) {
    const auto strip = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('/');
    };
    qsizetype begin = 0;
    qsizetype end = url.size();
    while (begin < end && strip(url.at(begin))) {
        ++begin;
    }
    while (end > begin && strip(url.at(end - 1))) {
        --end;
    }
    return url.mid(begin, end - begin);
}

// The keyring's own sentence, ready to sit inside ours.
QString systemText(const AppConfig::KeychainProblem& problem) {
    QString text = problem.systemMessage.trimmed();
    while (text.endsWith(QStringLiteral("。")) || text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    return text;
}

} // namespace

SettingsStore::Services SettingsStore::Services::standard() {
    Services services;
    services.applyAppearance = &AppearanceManager::apply;
    services.selectIcon = [](EntranceIconStyle style) {
        AppIconManager::shared().select(style);
    };
    services.refreshWindowLevel = [] {
        ResultWindowPresenter::shared().refreshWindowLevel();
    };
    services.loginItem = PlatformLayers::loginItem();
    return services;
}

QString SettingsStore::defaultConnectionURL(ModelAPIStandard standard) {
    return standard == ModelAPIStandard::anthropic ? anthropicDefaultURL
                                                   : AppConfig::defaultConnectionURL;
}

QString SettingsStore::defaultModel(ModelAPIStandard standard) {
    return standard == ModelAPIStandard::anthropic ? anthropicDefaultModel
                                                   : AppConfig::defaultModel;
}

SettingsStore::SettingsStore(QObject* parent)
    : SettingsStore(Services::standard(), parent) {
}

SettingsStore::SettingsStore(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_apiStandard(AppConfig::apiStandard())
    , m_connectionURL(AppConfig::connectionURL())
    , m_model(Preferences::string(PreferenceKeys::model).value_or(AppConfig::defaultModel))
    , m_appearanceMode(AppConfig::appearanceMode())
    , m_entranceIconStyle(AppConfig::entranceIconStyle())
    , m_targetLanguage(AppConfig::targetLanguage())
    , m_launchAtLogin(m_services.loginItem->status() == LoginItem::Status::enabled)
    , m_resultWindowAlwaysOnTop(Preferences::boolean(PreferenceKeys::resultWindowAlwaysOnTop))
    , m_translationPrompt(
          Preferences::string(PreferenceKeys::translationPrompt).value_or(QString()))
    , m_explanationPrompt(
          Preferences::string(PreferenceKeys::explanationPrompt).value_or(QString())) {
    const qint64 limit = Preferences::integer(PreferenceKeys::maxOutputTokens);
    m_maxOutputTokens = limit > 0 ? limit : AppConfig::defaultMaxOutputTokens;
    loadAPIKey();
    loadCustomHeaders();
    const QString notice = keyringNotice();
    if (!notice.isEmpty()) {
        m_connectionState = ConnectionState::failed(notice);
    }
}

SettingsStore::~SettingsStore() {
    m_connectionTask.cancel();
}

void SettingsStore::loadAPIKey() {
    const auto resolved = AppConfig::resolveAPIKey();
    m_apiKey = resolved.value.value_or(QString());
    m_loadedAPIKey = m_apiKey;
    m_keyProblem = resolved.problem;
}

void SettingsStore::loadCustomHeaders() {
    const auto resolved = AppConfig::resolveCustomHeaders();
    m_customHeaders = sortedRows(resolved.value);
    m_loadedHeaders = rowContents(m_customHeaders);
    m_headersProblem = resolved.problem;
}

bool SettingsStore::keyUnreadAndUnchanged() const {
    return m_keyProblem && m_apiKey == m_loadedAPIKey;
}

bool SettingsStore::headersUnreadAndUnchanged() const {
    return m_headersProblem && rowContents(m_customHeaders) == m_loadedHeaders;
}

void SettingsStore::rereadUnreadItems() {
    // Only an item that is really there clears the doubt: a keyring that
    // is just being unlocked can answer "nothing" for a moment, and taking
    // that for the truth would let this save delete the item.
    if (keyUnreadAndUnchanged()) {
        const auto resolved = AppConfig::resolveAPIKey();
        if (!resolved.problem && KeychainStore::itemState(KeychainStore::apiKeyAccount) ==
                                     KeychainStore::ItemState::present) {
            m_keyProblem.reset();
            m_loadedAPIKey = resolved.value.value_or(QString());
            setAPIKey(m_loadedAPIKey);
        }
    }
    if (headersUnreadAndUnchanged() &&
        m_headersProblem->kind == AppConfig::KeychainProblem::Kind::unreadable) {
        const auto resolved = AppConfig::resolveCustomHeaders();
        if (!resolved.problem && KeychainStore::itemState(KeychainStore::customHeadersAccount) ==
                                     KeychainStore::ItemState::present) {
            m_headersProblem.reset();
            m_customHeaders = sortedRows(resolved.value);
            m_loadedHeaders = rowContents(m_customHeaders);
            emit customHeadersChanged();
        }
    }
}

QString SettingsStore::keyringNotice() const {
    QStringList parts;
    if (m_keyProblem) {
        parts.append(QStringLiteral("无法读取密钥环中的 API Key（%1），保存时不会改动它，除非"
                                    "填写新的 API Key。")
                         .arg(systemText(*m_keyProblem)));
    }
    if (m_headersProblem) {
        parts.append(m_headersProblem->kind == AppConfig::KeychainProblem::Kind::unreadable
                         ? QStringLiteral("无法读取密钥环中的自定义 Header（%1），保存时不会改动"
                                          "它们，除非修改 Header。")
                               .arg(systemText(*m_headersProblem))
                         : QStringLiteral("密钥环中的自定义 Header 无法解析，保存时不会改动它们，"
                                          "除非修改 Header。"));
    }
    return parts.join(QLatin1Char(' '));
}

void SettingsStore::updateAPIStandard(ModelAPIStandard standard) {
    if (standard == m_apiStandard) {
        return;
    }
    const ModelAPIStandard old = m_apiStandard;
    m_apiStandard = standard;
    emit apiStandardChanged();

    if (const QString url = strippedAddress(m_connectionURL);
        url.isEmpty() || url == defaultConnectionURL(old)) {
        setConnectionURL(defaultConnectionURL(standard));
    }

    const QString model = TextUtilities::trimmed(m_model);
    const bool modelIsDefault =
        model.isEmpty() ||
        (old == ModelAPIStandard::anthropic
             ? model.startsWith(QLatin1String("claude-"))
             : (model == AppConfig::defaultModel || model == QLatin1String("deepseek-chat") ||
                model == QLatin1String("deepseek-reasoner")));
    if (modelIsDefault) {
        setModel(defaultModel(standard));
    }
    // A test of the other protocol's form says nothing about this one.
    cancelConnectionTest();
    setConnectionState(ConnectionState::idle());
}

void SettingsStore::setConnectionURL(const QString& url) {
    if (url != m_connectionURL) {
        m_connectionURL = url;
        emit connectionURLChanged();
    }
}

void SettingsStore::setAPIKey(const QString& key) {
    if (key != m_apiKey) {
        m_apiKey = key;
        emit apiKeyChanged();
    }
}

void SettingsStore::setModel(const QString& model) {
    if (model != m_model) {
        m_model = model;
        emit modelChanged();
    }
}

void SettingsStore::setMaxOutputTokens(qint64 limit) {
    if (limit != m_maxOutputTokens) {
        m_maxOutputTokens = limit;
        emit maxOutputTokensChanged();
    }
}

void SettingsStore::addHeader() {
    m_customHeaders.append(HeaderEntry{QUuid::createUuid(), QString(), QString()});
    emit customHeadersChanged();
}

void SettingsStore::setHeader(const QUuid& id, const QString& name, const QString& value) {
    for (HeaderEntry& entry : m_customHeaders) {
        if (entry.id == id && (entry.name != name || entry.value != value)) {
            entry.name = name;
            entry.value = value;
            emit customHeadersChanged();
            return;
        }
    }
}

void SettingsStore::removeHeader(const QUuid& id) {
    if (m_customHeaders.removeIf([&id](const HeaderEntry& entry) { return entry.id == id; }) > 0) {
        emit customHeadersChanged();
    }
}

std::optional<QString>
SettingsStore::environmentVariable(AppConfig::EnvironmentSetting setting) const {
    return AppConfig::environmentVariable(setting, m_apiStandard);
}

void SettingsStore::updateAppearanceMode(AppAppearanceMode mode) {
    if (mode == m_appearanceMode) {
        return;
    }
    m_appearanceMode = mode;
    emit appearanceModeChanged();
    AppConfig::setAppearanceMode(mode);
    m_services.applyAppearance(mode);
}

void SettingsStore::updateEntranceIcon(EntranceIconStyle style) {
    if (style == m_entranceIconStyle) {
        return;
    }
    m_entranceIconStyle = style;
    emit entranceIconStyleChanged();
    m_services.selectIcon(style);
}

void SettingsStore::setTargetLanguage(const QString& language) {
    if (language != m_targetLanguage) {
        m_targetLanguage = language;
        emit targetLanguageChanged();
    }
}

void SettingsStore::setLaunchAtLogin(bool on) {
    if (on != m_launchAtLogin) {
        m_launchAtLogin = on;
        emit launchAtLoginChanged();
    }
}

void SettingsStore::updateResultWindowAlwaysOnTop(bool on) {
    if (on == m_resultWindowAlwaysOnTop) {
        return;
    }
    m_resultWindowAlwaysOnTop = on;
    emit resultWindowAlwaysOnTopChanged();
    Preferences::setValue(PreferenceKeys::resultWindowAlwaysOnTop, on);
    m_services.refreshWindowLevel();
}

void SettingsStore::saveGeneral() {
    bool stored = AppConfig::setAppearanceMode(m_appearanceMode);
    stored = Preferences::setValue(PreferenceKeys::targetLanguage,
                                   AppConfig::normalizeLanguageTag(m_targetLanguage)) &&
             stored;
    stored =
        Preferences::setValue(PreferenceKeys::resultWindowAlwaysOnTop, m_resultWindowAlwaysOnTop) &&
        stored;
    if (!stored) {
        // Nothing else is touched: the user tries again once the file can
        // be written, with the form as it is.
        const QString text = unstoredMessage();
        setConnectionState(ConnectionState::failed(text));
        setGeneralFailure(text);
        return;
    }

    LoginItem& loginItem = *m_services.loginItem;
    try {
        const bool enabled = loginItem.status() == LoginItem::Status::enabled;
        if (m_launchAtLogin && !enabled) {
            loginItem.registerItem();
        } else if (!m_launchAtLogin && enabled) {
            loginItem.unregisterItem();
        }
    } catch (...) {
        const QString text = describeError(std::current_exception());
        setConnectionState(ConnectionState::failed(text));
        setGeneralFailure(text);
        // The switch tells what the desktop will really do.
        setLaunchAtLogin(loginItem.status() == LoginItem::Status::enabled);
        return;
    }
    if (!Preferences::setValue(PreferenceKeys::launchAtLogin, m_launchAtLogin)) {
        const QString text = unstoredMessage();
        setConnectionState(ConnectionState::failed(text));
        setGeneralFailure(text);
        return;
    }
    setGeneralFailure(std::nullopt);
    showSaved(generalSavedMessage);
}

void SettingsStore::setTranslationPrompt(const QString& prompt) {
    if (prompt != m_translationPrompt) {
        m_translationPrompt = prompt;
        emit translationPromptChanged();
    }
}

void SettingsStore::setExplanationPrompt(const QString& prompt) {
    if (prompt != m_explanationPrompt) {
        m_explanationPrompt = prompt;
        emit explanationPromptChanged();
    }
}

void SettingsStore::savePrompts() {
    const bool translation =
        Preferences::setValue(PreferenceKeys::translationPrompt, m_translationPrompt);
    const bool explanation =
        Preferences::setValue(PreferenceKeys::explanationPrompt, m_explanationPrompt);
    if (!translation || !explanation) {
        // The advanced page has no status line of its own.
        const QString text = unstoredMessage();
        setConnectionState(ConnectionState::failed(text));
        ToastWindow::show(text, QStringLiteral("exclamationmark.triangle"));
        return;
    }
    showSaved(promptsSavedMessage);
}

ModelAPIConfiguration SettingsStore::serviceConfiguration() const {
    // Lower-cased name -> (name as typed, value); the last row wins.
    QHash<QString, std::pair<QString, QString>> byName;
    for (const HeaderEntry& entry : m_customHeaders) {
        const QString name = TextUtilities::trimmed(entry.name);
        const QString value = TextUtilities::trimmed(entry.value);
        if (name.isEmpty() && value.isEmpty()) {
            continue;
        }
        if (name.isEmpty() || value.isEmpty()) {
            throw DeepSeekError::invalidHeader(name);
        }
        byName.insert(name.toLower(), {name, value});
    }
    HeaderMap headers;
    for (const auto& [name, value] : std::as_const(byName)) {
        headers.insert(name, value);
    }

    ModelAPIConfiguration configuration;
    configuration.standard = m_apiStandard;
    configuration.connectionURL = TextUtilities::trimmed(m_connectionURL);
    configuration.apiKey = TextUtilities::trimmed(m_apiKey);
    configuration.model = TextUtilities::trimmed(m_model);
    configuration.customHeaders = headers;
    configuration.maxOutputTokens = m_maxOutputTokens;
    return configuration;
}

std::optional<ModelAPIConfiguration> SettingsStore::saveService(bool showConfirmation) {
    try {
        // The keyring may have been unlocked since the form was loaded.
        rereadUnreadItems();
        ModelAPIConfiguration configuration;
        try {
            configuration = serviceConfiguration().validated();
        } catch (const DeepSeekError& error) {
            // The key exists but could not be read: say that, not that it
            // is missing.
            if (error.kind() == DeepSeekError::Kind::missingAPIKey && keyUnreadAndUnchanged()) {
                throw ZeltoError(keyringNotice());
            }
            throw;
        }

        // An unread item the user did not touch is left as it is (and so is
        // the legacy key, which may be its only copy).
        if (!keyUnreadAndUnchanged()) {
            if (!configuration.apiKey.isEmpty()) {
                KeychainStore::writeString(configuration.apiKey, KeychainStore::apiKeyAccount);
            } else {
                KeychainStore::deleteItem(KeychainStore::apiKeyAccount);
            }
            m_keyProblem.reset();
            m_loadedAPIKey = m_apiKey;
            Preferences::remove(PreferenceKeys::apiKey);
        }
        if (!headersUnreadAndUnchanged()) {
            AppConfig::saveCustomHeaders(configuration.customHeaders);
            m_headersProblem.reset();
            m_loadedHeaders = rowContents(m_customHeaders);
        }
        bool stored = Preferences::setValue(PreferenceKeys::apiStandard,
                                            ModelAPIStandards::rawValue(configuration.standard));
        stored =
            Preferences::setValue(PreferenceKeys::connectionURL, configuration.connectionURL) &&
            stored;
        stored = Preferences::setValue(PreferenceKeys::model, configuration.model) && stored;
        stored =
            Preferences::setValue(PreferenceKeys::maxOutputTokens, configuration.maxOutputTokens) &&
            stored;
        if (!stored) {
            throw ZeltoError(unstoredMessage());
        }

        if (showConfirmation) {
            showSaved(serviceSavedMessage);
            const QString notice = keyringNotice();
            if (!notice.isEmpty()) {
                setConnectionState(ConnectionState::failed(notice));
            } else if (!(m_testedConfiguration == configuration)) {
                // A result (or a running test) of other values does not
                // speak for what was just saved; one of exactly these does.
                cancelConnectionTest();
                setConnectionState(ConnectionState::idle());
            }
        }
        return configuration;
    } catch (...) {
        setConnectionState(ConnectionState::failed(describeError(std::current_exception())));
        return std::nullopt;
    }
}

void SettingsStore::resetService() {
    cancelConnectionTest();
    try {
        AppConfig::resetModelConfiguration();
    } catch (...) {
        setConnectionState(ConnectionState::failed(describeError(std::current_exception())));
        return;
    }
    m_keyProblem.reset();
    m_headersProblem.reset();
    m_apiStandard = ModelAPIStandard::openAICompatible;
    emit apiStandardChanged();
    setConnectionURL(AppConfig::defaultConnectionURL);
    setAPIKey(QString());
    setModel(AppConfig::defaultModel);
    setMaxOutputTokens(AppConfig::defaultMaxOutputTokens);
    if (!m_customHeaders.isEmpty()) {
        m_customHeaders.clear();
        emit customHeadersChanged();
    }
    m_loadedAPIKey.clear();
    m_loadedHeaders.clear();
    setConnectionState(ConnectionState::idle());
    showSaved(serviceResetMessage);
}

void SettingsStore::testConnection() {
    // The running test's handle stays until the new one replaces it.
    m_connectionTask.cancel();
    const std::optional<ModelAPIConfiguration> configuration = saveService(false);
    if (!configuration) {
        return;
    }
    m_connectionTask = TaskHandle();
    setConnectionState(ConnectionState::testing(), configuration);
    runConnectionTest(m_connectionTask, *configuration);
}

void SettingsStore::cancelConnectionTest() {
    m_connectionTask.cancel();
    m_connectionTask = TaskHandle();
    m_testedConfiguration.reset();
}

QCoro::Task<> SettingsStore::runConnectionTest(TaskHandle task,
                                               ModelAPIConfiguration configuration) {
    const QPointer<SettingsStore> self = this;
    // Exactly what the save stored, not what the environment would supply.
    const ModelClient client({}, [configuration] { return configuration; });
    const QList<DeepSeek::Message> messages{
        DeepSeek::Message{QStringLiteral("system"), testSystemMessage},
        DeepSeek::Message{QStringLiteral("user"), testUserMessage}};
    ConnectionState outcome;
    try {
        co_await client.complete(messages, 0.0, task);
        outcome = ConnectionState::success();
    } catch (...) {
        outcome = ConnectionState::failed(describeError(std::current_exception()));
    }
    if (!self || task.isCancelled()) {
        co_return;
    }
    setConnectionState(outcome, configuration);
}

void SettingsStore::setConnectionState(const ConnectionState& state,
                                       std::optional<ModelAPIConfiguration> tested) {
    m_testedConfiguration = std::move(tested);
    if (!(state == m_connectionState)) {
        m_connectionState = state;
        emit connectionStateChanged();
    }
}

void SettingsStore::setGeneralFailure(const std::optional<QString>& failure) {
    if (failure != m_generalFailure) {
        m_generalFailure = failure;
        emit generalFailureChanged();
    }
}

QString SettingsStore::unstoredMessage() {
    return QStringLiteral("设置没有保存：%1").arg(Preferences::writeFailure());
}

void SettingsStore::showSaved(const QString& message) {
    m_savedMessage = message;
    emit savedMessageChanged();
    ToastWindow::show(message, QStringLiteral("checkmark"));
    // Only while it still shows this confirmation; a later one owns it.
    QTimer::singleShot(savedMessageMilliseconds, this, [this, message]() {
        if (m_savedMessage == message) {
            m_savedMessage.reset();
            emit savedMessageChanged();
        }
    });
}
