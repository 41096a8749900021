#include "Services/SecretMask.h"

#include "Core/Error.h"
#include "Core/TextUtilities.h"

#include <algorithm>

SecretMask::SecretMask(const HTTPRequest& request, const HeaderMap& customHeaders) {
    for (const char* name : {"Authorization", "x-api-key"}) {
        if (const auto value = request.header(name)) {
            add(QString::fromUtf8(*value));
        }
    }
    for (auto it = customHeaders.cbegin(); it != customHeaders.cend(); ++it) {
        add(it.value());
    }
    // A secret inside a longer one must not break the longer one up first.
    std::sort(m_secrets.begin(), m_secrets.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
}

void SecretMask::add(const QString& value) {
    const auto keep = [this](const QString& secret) {
        if (secret.size() >= shortestSecret && !m_secrets.contains(secret)) {
            m_secrets.append(secret);
        }
    };
    const QString trimmed = TextUtilities::trimmed(value);
    keep(trimmed);
    // "Bearer <token>", "Basic <credentials>": the credential alone may be
    // what comes back.
    const qsizetype space = trimmed.indexOf(QLatin1Char(' '));
    if (space > 0) {
        keep(TextUtilities::trimmed(trimmed.mid(space + 1)));
    }
}

QString SecretMask::apply(const QString& text) const {
    QString masked = text;
    for (const QString& secret : m_secrets) {
        masked.replace(secret, replacement);
    }
    return masked;
}

DeepSeekError SecretMask::apply(const DeepSeekError& error) const {
    if (m_secrets.isEmpty()) {
        return error;
    }
    return error.withTexts([this](const QString& text) { return apply(text); });
}

std::exception_ptr SecretMask::apply(std::exception_ptr failure) const {
    if (m_secrets.isEmpty() || !failure) {
        return failure;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const DeepSeekError& error) {
        return std::make_exception_ptr(apply(error));
    } catch (const SystemError& error) {
        return std::make_exception_ptr(SystemError(apply(error.description())));
    } catch (...) {
        return failure;
    }
}
