#include "Features/Settings/SettingsStore.h"

#include "Core/Error.h"
#include "Core/TextUtilities.h"
#include "Features/Toast/ToastWindow.h"
#include "Platform/Preferences/Preferences.h"
#include "Services/AppConfig.h"
#include "Services/DeepSeekError.h"
#include "Services/KeychainStore.h"

#include <QCollator>
#include <QHash>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// The form shows an empty field when a stored item could not be read; saving
// that empty field must not delete the item the user still has.
void refuseDeletingUnreadItem(const QString& account, const QString& message) {
    if (KeychainStore::itemState(account) == KeychainStore::ItemState::readFailed) {
        throw ZeltoError(message);
    }
}

} // namespace

SettingsStore::SettingsStore(QObject* parent)
    : QObject(parent)
    , m_apiStandard(AppConfig::apiStandard())
    , m_connectionURL(AppConfig::connectionURL())
    , m_apiKey(AppConfig::apiKey().value_or(QString()))
    , m_model(Preferences::string(PreferenceKeys::model).value_or(AppConfig::defaultModel)) {
    const qint64 limit = Preferences::integer(PreferenceKeys::maxOutputTokens);
    m_maxOutputTokens = limit > 0 ? limit : AppConfig::defaultMaxOutputTokens;

    const HeaderMap headers = AppConfig::customHeaders();
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        m_customHeaders.append(HeaderEntry{QUuid::createUuid(), it.key(), it.value()});
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(m_customHeaders.begin(), m_customHeaders.end(),
                     [&collator](const HeaderEntry& a, const HeaderEntry& b) {
                         return collator.compare(a.name, b.name) < 0;
                     });
}

void SettingsStore::setAPIStandard(ModelAPIStandard standard) {
    if (standard != m_apiStandard) {
        m_apiStandard = standard;
        emit apiStandardChanged();
    }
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
        const ModelAPIConfiguration configuration = serviceConfiguration().validated();
        // Checked before anything is written, so a refusal leaves every
        // stored setting as it was.
        if (configuration.apiKey.isEmpty()) {
            refuseDeletingUnreadItem(
                KeychainStore::apiKeyAccount,
                QStringLiteral("无法读取已保存的 API Key，为免丢失未将其删除。请解锁密钥环后重试，"
                               "或填写新的 API Key。"));
        }
        if (configuration.customHeaders.isEmpty()) {
            refuseDeletingUnreadItem(
                KeychainStore::customHeadersAccount,
                QStringLiteral("无法读取已保存的自定义 Header，为免丢失未将其删除。请解锁密钥环后"
                               "重试，或重新填写 Header。"));
        }

        if (!configuration.apiKey.isEmpty()) {
            KeychainStore::writeString(configuration.apiKey, KeychainStore::apiKeyAccount);
        } else {
            KeychainStore::deleteItem(KeychainStore::apiKeyAccount);
        }
        Preferences::remove(PreferenceKeys::apiKey);
        AppConfig::saveCustomHeaders(configuration.customHeaders);
        Preferences::setValue(PreferenceKeys::apiStandard,
                              ModelAPIStandards::rawValue(configuration.standard));
        Preferences::setValue(PreferenceKeys::connectionURL, configuration.connectionURL);
        Preferences::setValue(PreferenceKeys::model, configuration.model);
        Preferences::setValue(PreferenceKeys::maxOutputTokens, configuration.maxOutputTokens);

        if (showConfirmation) {
            showSaved(serviceSavedMessage);
        }
        return configuration;
    } catch (...) {
        setConnectionState(ConnectionState::failed(describeError(std::current_exception())));
        return std::nullopt;
    }
}

void SettingsStore::resetService() {
    try {
        AppConfig::resetModelConfiguration();
    } catch (...) {
        setConnectionState(ConnectionState::failed(describeError(std::current_exception())));
        return;
    }
    setAPIStandard(ModelAPIStandard::openAICompatible);
    setConnectionURL(AppConfig::defaultConnectionURL);
    setAPIKey(QString());
    setModel(AppConfig::defaultModel);
    setMaxOutputTokens(AppConfig::defaultMaxOutputTokens);
    if (!m_customHeaders.isEmpty()) {
        m_customHeaders.clear();
        emit customHeadersChanged();
    }
    setConnectionState(ConnectionState::idle());
    showSaved(serviceResetMessage);
}

void SettingsStore::setConnectionState(const ConnectionState& state) {
    if (!(state == m_connectionState)) {
        m_connectionState = state;
        emit connectionStateChanged();
    }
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
