#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The wire protocol of the model service.
enum class ModelAPIStandard {
    openAICompatible,
    anthropic,
};

namespace ModelAPIStandards {
// Both protocols in their fixed order.
QList<ModelAPIStandard> allCases();
QString rawValue(ModelAPIStandard standard);
// Exact, case-sensitive match of a raw value.
std::optional<ModelAPIStandard> fromRawValue(const QString& raw);
// The title the settings page shows ("OpenAI 兼容", "Anthropic").
QString title(ModelAPIStandard standard);
// The path appended to a base address ("chat/completions", "messages").
QString endpointPath(ModelAPIStandard standard);
} // namespace ModelAPIStandards

// Header name to value, as stored.
using HeaderMap = QMap<QString, QString>;

// Everything one model request needs to know about the service.
struct ModelAPIConfiguration {
    ModelAPIStandard standard = ModelAPIStandard::openAICompatible;
    QString connectionURL;
    QString apiKey;
    QString model;
    HeaderMap customHeaders;
    qint64 maxOutputTokens = 4096;

    bool operator==(const ModelAPIConfiguration& other) const = default;

    bool hasAuthentication() const;
    // The cheap readiness check: authentication, model and address only.
    bool isReady() const;
    // The full request address; throws DeepSeekError::invalidConnectionURL.
    QUrl endpointURL() const;
    // At most one header per name ignoring case, names and values trimmed;
    // throws DeepSeekError::invalidHeader.
    HeaderMap normalizedHeaders() const;
    // Checks authentication, model, endpoint, headers and token limit in
    // that order and returns the configuration unchanged.
    ModelAPIConfiguration validated() const;

private:
    std::optional<QString> headerValue(const QString& name) const;
};
