#pragma once

#include "Platform/HTTP/HTTPClientProtocol.h"
#include "Services/DeepSeekError.h"
#include "Services/ModelAPIConfiguration.h"

#include <QString>
#include <QStringList>

#include <exception>

// Hides what a request carries in confidence (the key, the values of the
// extra headers) in the texts that come back from the service: a proxy
// that echoes the token in its error message would otherwise have it shown,
// kept as a follow-up's answer, written to the history and sent again with
// the next question.
class SecretMask {
public:
    static inline const QString replacement = QStringLiteral("••••");
    // Shorter texts are not hidden: they would blot out ordinary words,
    // and a secret that short guards nothing.
    static constexpr qsizetype shortestSecret = 4;

    SecretMask() = default;
    // What the request carries in confidence: the values of its
    // "Authorization" and "x-api-key" headers (the key goes out in one of
    // them) and of every extra header. A value with an authentication
    // scheme ("Bearer abc…") hides its credential on its own too.
    SecretMask(const HTTPRequest& request, const HeaderMap& customHeaders);

    QString apply(const QString& text) const;
    DeepSeekError apply(const DeepSeekError& error) const;
    // A DeepSeekError or a SystemError with its texts hidden; any other
    // failure as it is.
    std::exception_ptr apply(std::exception_ptr failure) const;

private:
    void add(const QString& value);

    QStringList m_secrets; // longest first
};
