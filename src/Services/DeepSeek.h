#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The JSON documents of the OpenAI-compatible chat-completions protocol.
// Message is also the message type of every model request, whatever the
// service's protocol.
//
// Reading is strict (JSONCoding): decode() throws JSONCoding::DecodingError
// when a required member is missing, null or of another type, or an
// optional one is of another type. Writing throws JSONCoding::EncodingError
// for a temperature that is not a finite number.
namespace DeepSeek {

struct Message {
    QString role; // "system", "user" or "assistant"
    QString content;

    bool operator==(const Message& other) const = default;

    QJsonObject toJson() const;
    static Message fromJson(const QJsonObject& object);
    static Message decode(QByteArrayView bytes);
};

size_t qHash(const Message& message, size_t seed = 0) noexcept;

struct ChatRequest {
    QString model;
    QList<Message> messages;
    double temperature = 0;
    bool stream = false;

    // Exactly "model", "messages", "temperature" and "stream".
    QByteArray encode() const;
};

struct ChatResponse {
    struct Choice {
        Message message;
    };
    QList<Choice> choices;

    static ChatResponse decode(QByteArrayView bytes);
};

struct ChatStreamChunk {
    struct Choice {
        struct Delta {
            std::optional<QString> content;
        };
        Delta delta;
        std::optional<QString> finishReason;
    };
    QList<Choice> choices;

    static ChatStreamChunk fromJson(const QJsonObject& object);
    static ChatStreamChunk decode(QByteArrayView bytes);
    // What decode() reads, at a fraction of its cost, for the plain chunks
    // that make up a stream; nullopt when unsure, and decode() decides.
    static std::optional<ChatStreamChunk> quickDecode(QByteArrayView bytes);
};

struct APIErrorBody {
    struct ErrorPayload {
        QString message;
        std::optional<QString> type;
        std::optional<QString> code;
    };
    ErrorPayload error;

    static APIErrorBody fromJson(const QJsonObject& object);
    static APIErrorBody decode(QByteArrayView bytes);
};

} // namespace DeepSeek
