#include "Services/ModelAPIConfiguration.h"

#include "Core/TextUtilities.h"
#include "Services/DeepSeekError.h"

namespace ModelAPIStandards {

QList<ModelAPIStandard> allCases() {
    return {ModelAPIStandard::openAICompatible, ModelAPIStandard::anthropic};
}

QString rawValue(ModelAPIStandard standard) {
    switch (standard) {
    case ModelAPIStandard::openAICompatible:
        return QStringLiteral("openai-compatible");
    case ModelAPIStandard::anthropic:
        return QStringLiteral("anthropic");
    }
    return {};
}

std::optional<ModelAPIStandard> fromRawValue(const QString& raw) {
    for (ModelAPIStandard standard : allCases()) {
        if (rawValue(standard) == raw) {
            return standard;
        }
    }
    return std::nullopt;
}

QString title(ModelAPIStandard standard) {
    switch (standard) {
    case ModelAPIStandard::openAICompatible:
        return QStringLiteral("OpenAI 兼容");
    case ModelAPIStandard::anthropic:
        return QStringLiteral("Anthropic");
    }
    return {};
}

QString endpointPath(ModelAPIStandard standard) {
    switch (standard) {
    case ModelAPIStandard::openAICompatible:
        return QStringLiteral("chat/completions");
    case ModelAPIStandard::anthropic:
        return QStringLiteral("messages");
    }
    return {};
}

} // namespace ModelAPIStandards

std::optional<QString> ModelAPIConfiguration::headerValue(const QString& name) const {
    for (auto it = customHeaders.cbegin(); it != customHeaders.cend(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
            return TextUtilities::trimmed(it.value());
        }
    }
    return std::nullopt;
}

bool ModelAPIConfiguration::hasAuthentication() const {
    if (!TextUtilities::trimmed(apiKey).isEmpty()) {
        return true;
    }
    if (standard == ModelAPIStandard::anthropic) {
        const auto key = headerValue(QStringLiteral("x-api-key"));
        if (key && !key->isEmpty()) {
            return true;
        }
    }
    const auto authorization = headerValue(QStringLiteral("Authorization"));
    return authorization && !authorization->isEmpty();
}

bool ModelAPIConfiguration::isReady() const {
    if (!hasAuthentication() || TextUtilities::trimmed(model).isEmpty()) {
        return false;
    }
    try {
        endpointURL();
    } catch (const DeepSeekError&) {
        return false;
    }
    return true;
}

QUrl ModelAPIConfiguration::endpointURL() const {
    const QString text = TextUtilities::trimmed(connectionURL);
    QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid()) {
        throw DeepSeekError::invalidConnectionURL();
    }
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) {
        throw DeepSeekError::invalidConnectionURL();
    }
    if (url.host().isEmpty()) {
        throw DeepSeekError::invalidConnectionURL();
    }

    const QString endpoint = ModelAPIStandards::endpointPath(standard);
    const QString suffix = QLatin1Char('/') + endpoint;
    QString path = url.path();
    qsizetype start = 0;
    qsizetype end = path.size();
    while (start < end && path.at(start) == QLatin1Char('/')) {
        ++start;
    }
    while (end > start && path.at(end - 1) == QLatin1Char('/')) {
        --end;
    }
    const QString pathKey = (QLatin1Char('/') + path.mid(start, end - start)).toLower();
    if (pathKey.endsWith(suffix)) {
        return url;
    }
    if (!path.endsWith(QLatin1Char('/'))) {
        path += QLatin1Char('/');
    }
    url.setPath(path + endpoint);
    return url;
}

HeaderMap ModelAPIConfiguration::normalizedHeaders() const {
    HeaderMap result;
    QMap<QString, QString> keptNames; // lower-cased name -> kept name
    for (auto it = customHeaders.cbegin(); it != customHeaders.cend(); ++it) {
        const QString name = TextUtilities::trimmed(it.key());
        const QString value = TextUtilities::trimmed(it.value());
        if (name.isEmpty() || value.isEmpty()) {
            continue;
        }
        const bool badName = name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r')) ||
                             name.contains(QLatin1Char(':'));
        const bool badValue =
            value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'));
        if (badName || badValue) {
            throw DeepSeekError::invalidHeader(name);
        }
        const QString lower = name.toLower();
        const auto kept = keptNames.constFind(lower);
        if (kept != keptNames.cend()) {
            result.remove(kept.value());
        }
        result.insert(name, value);
        keptNames.insert(lower, name);
    }
    return result;
}

ModelAPIConfiguration ModelAPIConfiguration::validated() const {
    if (!hasAuthentication()) {
        throw DeepSeekError::missingAPIKey();
    }
    if (TextUtilities::trimmed(model).isEmpty()) {
        throw DeepSeekError::missingModel();
    }
    endpointURL();
    normalizedHeaders();
    if (maxOutputTokens < 1) {
        throw DeepSeekError::invalidMaxOutputTokens();
    }
    return *this;
}
