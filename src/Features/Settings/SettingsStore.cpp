#include "Features/Settings/SettingsStore.h"

#include "Core/Async/Mutex.h"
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

} // namespace

SettingsStore::Services SettingsStore::Services::standard() {
    Services services;
    services.applyAppearance = &AppearanceManager::apply;
    services.selectIcon = [](EntranceIconStyle style) {
        return AppIconManager::shared().select(style);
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
          Preferences::string(PreferenceKeys::explanationPrompt).value_or(QString()))
    , m_keyringOrder(std::make_shared<Async::Mutex>()) {
    const qint64 limit = Preferences::integer(PreferenceKeys::maxOutputTokens);
    m_maxOutputTokens = limit > 0 ? limit : AppConfig::defaultMaxOutputTokens;
    loadSecrets();
}

SettingsStore::~SettingsStore() {
    m_connectionTask.cancel();
}

QCoro::Task<std::shared_ptr<SettingsStore::Secrets>> SettingsStore::readSecrets() {
    auto secrets = std::make_shared<Secrets>();
    // Named, not temporaries inside the co_await: GCC 12 mishandles those.
    std::function<void()> read = [secrets] {
        *secrets = {AppConfig::resolveAPIKey(), AppConfig::resolveCustomHeaders(),
                    KeychainStore::itemState(KeychainStore::apiKeyAccount) ==
                        KeychainStore::ItemState::present,
                    KeychainStore::itemState(KeychainStore::customHeadersAccount) ==
                        KeychainStore::ItemState::present};
    };
    QCoro::Task<> reading = KeychainStore::runOffMainThread(std::move(read));
    co_await std::move(reading);
    co_return secrets;
}

QCoro::Task<> SettingsStore::loadSecrets() {
    const QPointer<SettingsStore> self = this;
    const std::shared_ptr<Async::Mutex> order = m_keyringOrder;
    const Async::Mutex::Guard guard = co_await order->lock();
    QCoro::Task<std::shared_ptr<Secrets>> reading = readSecrets();
    const std::shared_ptr<Secrets> secrets = co_await std::move(reading);
    if (!self) {
        co_return;
    }
    // Edits from here on are the user's own as usual.
    m_loadingSecrets = false;
    m_loadedAPIKey = secrets->key.value.value_or(QString());
    m_keyProblem = secrets->key.problem;
    if (!m_apiKeyTouched) {
        setAPIKey(m_loadedAPIKey);
    }
    const QList<HeaderEntry> rows = sortedRows(secrets->headers.value);
    m_loadedHeaders = rowContents(rows);
    m_headersProblem = secrets->headers.problem;
    // Before the load there were no rows to edit, only new ones: they go
    // after the stored ones, which a save would otherwise drop.
    m_customHeaders = m_headersTouched ? rows + m_customHeaders : rows;
    emit customHeadersChanged();
    emit loadingSecretsChanged();
    const QString notice = keyringNotice();
    if (!notice.isEmpty()) {
        setConnectionState(ConnectionState::failed(notice));
    }
}

bool SettingsStore::keyUnreadAndUnchanged() const {
    return m_keyProblem && m_apiKey == m_loadedAPIKey;
}

bool SettingsStore::headersUnreadAndUnchanged() const {
    return m_headersProblem && rowContents(m_customHeaders) == m_loadedHeaders;
}

QCoro::Task<> SettingsStore::rereadUnreadItems() {
    const bool key = keyUnreadAndUnchanged();
    const bool headers = headersUnreadAndUnchanged() &&
                         m_headersProblem->kind == AppConfig::KeychainProblem::Kind::unreadable;
    if (!key && !headers) {
        co_return;
    }
    const QPointer<SettingsStore> self = this;
    QCoro::Task<std::shared_ptr<Secrets>> reading = readSecrets();
    const std::shared_ptr<Secrets> secrets = co_await std::move(reading);
    if (!self) {
        co_return;
    }
    // Only an item that is really there clears the doubt: a keyring that
    // is just being unlocked can answer "nothing" for a moment, and taking
    // that for the truth would let this save delete the item. A field the
    // user changed meanwhile is the user's.
    if (key && keyUnreadAndUnchanged() && !secrets->key.problem && secrets->keyPresent) {
        m_keyProblem.reset();
        m_loadedAPIKey = secrets->key.value.value_or(QString());
        setAPIKey(m_loadedAPIKey);
    }
    if (headers && headersUnreadAndUnchanged() && !secrets->headers.problem &&
        secrets->headersPresent) {
        m_headersProblem.reset();
        m_customHeaders = sortedRows(secrets->headers.value);
        m_loadedHeaders = rowContents(m_customHeaders);
        emit customHeadersChanged();
    }
}

QString SettingsStore::keyringNotice() const {
    QStringList parts;
    if (m_keyProblem) {
        parts.append(AppConfig::unreadableItemMessage(KeychainStore::apiKeyAccount, *m_keyProblem) +
                     QStringLiteral("保存时不会改动它，除非填写新的 API Key。"));
    }
    if (m_headersProblem) {
        parts.append(m_headersProblem->kind == AppConfig::KeychainProblem::Kind::unreadable
                         ? AppConfig::unreadableItemMessage(KeychainStore::customHeadersAccount,
                                                            *m_headersProblem) +
                               QStringLiteral("保存时不会改动它们，除非修改 Header。")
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
    ++m_formEpoch;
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
        m_apiKeyTouched = m_apiKeyTouched || m_loadingSecrets;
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
    m_headersTouched = m_headersTouched || m_loadingSecrets;
    emit customHeadersChanged();
}

void SettingsStore::setHeader(const QUuid& id, const QString& name, const QString& value) {
    for (HeaderEntry& entry : m_customHeaders) {
        if (entry.id == id && (entry.name != name || entry.value != value)) {
            entry.name = name;
            entry.value = value;
            m_headersTouched = m_headersTouched || m_loadingSecrets;
            emit customHeadersChanged();
            return;
        }
    }
}

void SettingsStore::removeHeader(const QUuid& id) {
    if (m_customHeaders.removeIf([&id](const HeaderEntry& entry) { return entry.id == id; }) > 0) {
        m_headersTouched = m_headersTouched || m_loadingSecrets;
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
    const bool stored = AppConfig::setAppearanceMode(mode);
    m_services.applyAppearance(mode);
    sayIfUnstored(stored);
}

void SettingsStore::updateEntranceIcon(EntranceIconStyle style) {
    if (style == m_entranceIconStyle) {
        return;
    }
    m_entranceIconStyle = style;
    emit entranceIconStyleChanged();
    sayIfUnstored(m_services.selectIcon(style));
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
    const bool stored = Preferences::setValue(PreferenceKeys::resultWindowAlwaysOnTop, on);
    m_services.refreshWindowLevel();
    sayIfUnstored(stored);
}

void SettingsStore::sayIfUnstored(bool stored) {
    // In force for this session all the same; the page says it is not kept.
    if (!stored) {
        setGeneralFailure(unstoredMessage());
    }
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

QCoro::Task<std::optional<ModelAPIConfiguration>>
SettingsStore::saveService(bool showConfirmation) {
    const QPointer<SettingsStore> self = this;
    const std::shared_ptr<Async::Mutex> order = m_keyringOrder;
    const Async::Mutex::Guard guard = co_await order->lock();
    if (!self) {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<ModelAPIConfiguration>> saving = saveServiceInOrder(showConfirmation);
    co_return co_await std::move(saving);
}

namespace {

// The keyring steps of a save, on the keyring's thread; how far they got.
struct KeyringSave {
    bool writeKey = false;
    QString key;
    bool writeHeaders = false;
    HeaderMap headers;

    bool keyDone = false;
    bool headersDone = false;

    void run() {
        if (writeKey) {
            if (!key.isEmpty()) {
                KeychainStore::writeString(key, KeychainStore::apiKeyAccount);
            } else {
                KeychainStore::deleteItem(KeychainStore::apiKeyAccount);
            }
            Preferences::remove(PreferenceKeys::apiKey);
            keyDone = true;
        }
        if (writeHeaders) {
            AppConfig::saveCustomHeaders(headers);
            headersDone = true;
        }
    }
};

} // namespace

QCoro::Task<std::optional<ModelAPIConfiguration>>
SettingsStore::saveServiceInOrder(bool showConfirmation) {
    const QPointer<SettingsStore> self = this;
    try {
        // The keyring may have been unlocked since the form was loaded.
        QCoro::Task<> rereading = rereadUnreadItems();
        co_await std::move(rereading);
        if (!self) {
            co_return std::nullopt;
        }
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
        // the legacy key, which may be its only copy). What the fields held
        // is what counts, even if they change while the keyring answers.
        auto steps = std::make_shared<KeyringSave>();
        steps->writeKey = !keyUnreadAndUnchanged();
        steps->key = configuration.apiKey;
        steps->writeHeaders = !headersUnreadAndUnchanged();
        steps->headers = configuration.customHeaders;
        const QString savedKeyField = m_apiKey;
        const auto savedRows = rowContents(m_customHeaders);
        std::exception_ptr failure;
        try {
            std::function<void()> write = [steps] {
                steps->run();
            };
            QCoro::Task<> writing = KeychainStore::runOffMainThread(std::move(write));
            co_await std::move(writing);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) {
            co_return std::nullopt;
        }
        // Steps that were done stay done, also when a later one failed.
        if (steps->keyDone) {
            m_keyProblem.reset();
            m_loadedAPIKey = savedKeyField;
        }
        if (steps->headersDone) {
            m_headersProblem.reset();
            m_loadedHeaders = savedRows;
        }
        if (failure) {
            std::rethrow_exception(failure);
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
        co_return configuration;
    } catch (...) {
        if (self) {
            setConnectionState(ConnectionState::failed(describeError(std::current_exception())));
        }
        co_return std::nullopt;
    }
}

QCoro::Task<> SettingsStore::resetService() {
    // A test, running or still waiting for its save, is over at once.
    ++m_formEpoch;
    cancelConnectionTest();
    const QPointer<SettingsStore> self = this;
    const std::shared_ptr<Async::Mutex> order = m_keyringOrder;
    const Async::Mutex::Guard guard = co_await order->lock();
    if (!self) {
        co_return;
    }
    QCoro::Task<> resetting = resetServiceInOrder();
    co_await std::move(resetting);
}

QCoro::Task<> SettingsStore::resetServiceInOrder() {
    const QPointer<SettingsStore> self = this;
    std::exception_ptr failure;
    auto removed = std::make_shared<bool>(false);
    try {
        std::function<void()> reset = [removed] {
            *removed = AppConfig::resetModelConfiguration();
        };
        QCoro::Task<> resetting = KeychainStore::runOffMainThread(std::move(reset));
        co_await std::move(resetting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // Stored values that stay in the file would be back at the next start.
    if (!failure && !*removed) {
        failure = std::make_exception_ptr(ZeltoError(unstoredMessage()));
    }
    if (failure) {
        setConnectionState(ConnectionState::failed(describeError(failure)));
        co_return;
    }
    cancelConnectionTest();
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

QCoro::Task<> SettingsStore::testConnection() {
    // The running test's handle stays until the new one replaces it.
    m_connectionTask.cancel();
    const quint64 epoch = m_formEpoch;
    const QPointer<SettingsStore> self = this;
    QCoro::Task<std::optional<ModelAPIConfiguration>> saving = saveService(false);
    const std::optional<ModelAPIConfiguration> configuration = co_await std::move(saving);
    // A reset or a protocol switch while the save waited ends this test.
    if (!self || !configuration || epoch != m_formEpoch) {
        co_return;
    }
    // A test pressed earlier whose save finished first is over too.
    m_connectionTask.cancel();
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
