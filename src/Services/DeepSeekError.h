#pragma once

#include "Core/Error.h"

#include <QString>

#include <functional>
#include <optional>

// The one error type of the model services.
class DeepSeekError : public ZeltoError {
public:
    enum class Kind {
        invalidHeader,
        apiError,
        httpStatus,
        transport,
        decoding,
        missingAPIKey,
        missingModel,
        invalidConnectionURL,
        invalidMaxOutputTokens,
        invalidResponse,
        emptyResponse,
    };

    static DeepSeekError invalidHeader(const QString& name);
    static DeepSeekError apiError(const QString& message, const std::optional<QString>& type,
                                  const std::optional<QString>& code);
    static DeepSeekError httpStatus(qint64 status, const std::optional<QString>& body);
    static DeepSeekError transport(const QString& text);
    static DeepSeekError decoding(const QString& text);
    static DeepSeekError missingAPIKey();
    static DeepSeekError missingModel();
    static DeepSeekError invalidConnectionURL();
    static DeepSeekError invalidMaxOutputTokens();
    static DeepSeekError invalidResponse();
    static DeepSeekError emptyResponse();

    Kind kind() const { return m_kind; }
    // invalidHeader: the header name; transport, decoding: the text;
    // apiError: the message.
    const QString& text() const { return m_text; }
    const std::optional<QString>& type() const { return m_type; }
    const std::optional<QString>& code() const { return m_code; }
    qint64 status() const { return m_status; }
    const std::optional<QString>& body() const { return m_body; }

    bool operator==(const DeepSeekError& other) const;

    // The same error with every text it carries passed through `map` (to
    // hide a secret the service echoed).
    DeepSeekError withTexts(const std::function<QString(const QString&)>& map) const;

    // How many characters of a text the service sent (an API error's
    // message, an error body) the description shows; a longer one is cut
    // and ends with "…", so the error line stays a line and nothing that
    // stores or sends the description again carries a whole page.
    static constexpr qsizetype shownTextLimit = 300;

private:
    struct Fields {
        Kind kind;
        QString text;
        std::optional<QString> type;
        std::optional<QString> code;
        qint64 status = 0;
        std::optional<QString> body;
    };
    explicit DeepSeekError(Fields fields);
    static QString describe(const Fields& fields);

    Kind m_kind;
    QString m_text;
    std::optional<QString> m_type;
    std::optional<QString> m_code;
    qint64 m_status;
    std::optional<QString> m_body;
};
