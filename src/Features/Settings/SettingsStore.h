#pragma once

#include "Services/ModelAPIConfiguration.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

// What the settings window edits: the service configuration, loaded once
// when the store is built and written only by saveService(). Edits live in
// memory until then, so they survive closing and reopening the window.
// Main thread only.
class SettingsStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        QString connectionURL READ connectionURL WRITE setConnectionURL NOTIFY connectionURLChanged)
    Q_PROPERTY(QString apiKey READ apiKey WRITE setAPIKey NOTIFY apiKeyChanged)
    Q_PROPERTY(QString model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(qint64 maxOutputTokens READ maxOutputTokens WRITE setMaxOutputTokens NOTIFY
                   maxOutputTokensChanged)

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
        enum class Kind { idle, failed };
        Kind kind = Kind::idle;
        QString message; // the failure's text

        static ConnectionState idle() { return {}; }
        static ConnectionState failed(const QString& message) { return {Kind::failed, message}; }
        bool operator==(const ConnectionState& other) const = default;
    };

    static inline const QString serviceSavedMessage = QStringLiteral("服务配置已保存");
    static inline const QString serviceResetMessage = QStringLiteral("模型配置已恢复默认");
    // How long savedMessage holds a confirmation.
    static constexpr int savedMessageMilliseconds = 2000;

    // Loads every field from the resolved configuration.
    explicit SettingsStore(QObject* parent = nullptr);

    ModelAPIStandard apiStandard() const { return m_apiStandard; }
    void setAPIStandard(ModelAPIStandard standard);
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

    const ConnectionState& connectionState() const { return m_connectionState; }
    std::optional<QString> savedMessage() const { return m_savedMessage; }

    // Validates the form, then writes the key, drops the legacy key, writes
    // the headers and the preferences, in that order. The first failure
    // stops it and goes to the status line; returns the validated
    // configuration on success.
    std::optional<ModelAPIConfiguration> saveService(bool showConfirmation);
    // Deletes the stored service configuration and restores the form's
    // defaults.
    void resetService();

signals:
    void apiStandardChanged();
    void connectionURLChanged();
    void apiKeyChanged();
    void modelChanged();
    void maxOutputTokensChanged();
    void customHeadersChanged();
    void connectionStateChanged();
    void savedMessageChanged();

private:
    // The form as a configuration: fields trimmed, one header per name
    // ignoring case (the last row wins). Throws DeepSeekError.
    ModelAPIConfiguration serviceConfiguration() const;
    void setConnectionState(const ConnectionState& state);
    void showSaved(const QString& message);

    ModelAPIStandard m_apiStandard = ModelAPIStandard::openAICompatible;
    QString m_connectionURL;
    QString m_apiKey;
    QString m_model;
    qint64 m_maxOutputTokens = 0;
    QList<HeaderEntry> m_customHeaders;
    ConnectionState m_connectionState;
    std::optional<QString> m_savedMessage;
};
