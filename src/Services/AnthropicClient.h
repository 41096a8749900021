#pragma once

#include "Core/Async/Stream.h"
#include "Core/Async/TaskHandle.h"
#include "Platform/HTTP/HTTPClientProtocol.h"
#include "Services/DeepSeek.h"
#include "Services/DeepSeekError.h"
#include "Services/EventStream.h"
#include "Services/ModelAPIConfiguration.h"

#include <QCoroTask>

#include <memory>
#include <optional>

// The JSON documents of the Anthropic messages protocol (used only by the
// Anthropic client). Reading is strict in the same way as DeepSeek's.
namespace Anthropic {

struct Message {
    QString role; // "user" or "assistant"
    QString content;
};

struct Request {
    QString model;
    qint64 maxTokens = 0;
    std::optional<QString> system;
    QList<Message> messages;
    double temperature = 0;
    bool stream = false;

    QByteArray encode() const;
};

struct Response {
    struct ContentBlock {
        QString type;
        std::optional<QString> text;
    };
    QList<ContentBlock> content;

    static Response decode(QByteArrayView bytes);
};

struct StreamEvent {
    struct Delta {
        QString type;
        std::optional<QString> text;
    };
    struct ErrorPayload {
        std::optional<QString> type;
        QString message;
    };
    QString type;
    std::optional<Delta> delta;
    std::optional<ErrorPayload> error;

    static StreamEvent fromJson(const QJsonObject& object);
    // What fromJson() reads from the parsed bytes, at a fraction of its
    // cost, for the events that make up a stream; nullopt when unsure (error
    // events among them), and fromJson() decides.
    static std::optional<StreamEvent> quickDecode(QByteArrayView bytes);
};

struct APIErrorBody {
    StreamEvent::ErrorPayload error;

    static APIErrorBody decode(QByteArrayView bytes);
};

} // namespace Anthropic

// Speaks the Anthropic messages protocol for one request, whole or as
// server-sent events. Used by the model client only.
class AnthropicClient {
public:
    std::shared_ptr<HTTPClientProtocol> httpClient;
    // The full messages endpoint, used unchanged.
    QUrl endpoint;
    // As configured; trimmed here.
    QString apiKey;
    // Already normalised: trimmed, one per name ignoring case.
    HeaderMap customHeaders;
    qint64 maxOutputTokens = 4096;

    QCoro::Task<QString> complete(QList<DeepSeek::Message> messages, QString model,
                                  double temperature, TaskHandle task = TaskHandle()) const;
    Async::Stream<QString> stream(QList<DeepSeek::Message> messages, QString model,
                                  double temperature) const;
    void stream(Async::StreamWriter<QString> writer, QList<DeepSeek::Message> messages,
                QString model, double temperature) const;

    // Throws JSONCoding::EncodingError.
    HTTPRequest makeRequest(const QList<DeepSeek::Message>& messages, const QString& model,
                            double temperature, bool stream) const;
    // An error object's message, else the body's text (HTML reduced to
    // its text; a truncated body ends with "…").
    static DeepSeekError mapHTTPError(qint64 status, const QByteArray& body,
                                      bool truncated = false);
};

// The lines of a messages event stream: text deltas are fragments,
// "message_stop" ends it, an "error" event fails it; "[DONE]" and every
// unreadable line are skipped.
class AnthropicEventReader : public EventLineReader {
public:
    bool readLine(QByteArrayView line, QStringList& fragments) override;
};
