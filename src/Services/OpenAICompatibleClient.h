#pragma once

#include "Core/Async/Stream.h"
#include "Core/Async/TaskHandle.h"
#include "Platform/HTTP/HTTPClientProtocol.h"
#include "Services/DeepSeek.h"
#include "Services/DeepSeekError.h"
#include "Services/EventStream.h"
#include "Services/ModelAPIConfiguration.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// Speaks the OpenAI-compatible chat-completions protocol: one request per
// call, the whole answer or its fragments as server-sent events. Built for
// one request and dropped; keeps no state between calls; never retries.
class OpenAICompatibleClient {
public:
    std::shared_ptr<HTTPClientProtocol> httpClient;
    // The endpoint, or a base address that "chat/completions" is appended to.
    QUrl baseURL;
    // Asked once per request; may be called from any thread.
    std::function<std::optional<QString>()> apiKeyProvider;
    HeaderMap customHeaders;

    // The answer text as sent. Fails with a DeepSeekError (a transfer failure
    // as transport), or with the JSON writer's failure unchanged.
    QCoro::Task<QString> complete(QList<DeepSeek::Message> messages, QString model,
                                  double temperature, TaskHandle task = TaskHandle()) const;
    // Returns at once; every failure arrives through the stream.
    Async::Stream<QString> stream(QList<DeepSeek::Message> messages, QString model,
                                  double temperature) const;
    // Writes the streamed answer into a stream made by the caller.
    void stream(Async::StreamWriter<QString> writer, QList<DeepSeek::Message> messages,
                QString model, double temperature) const;

    // Throws missingAPIKey, or JSONCoding::EncodingError.
    HTTPRequest makeRequest(const QList<DeepSeek::Message>& messages, const QString& model,
                            double temperature, bool stream) const;
    static QUrl endpointURL(const QUrl& url);
    // An error object's message, else the body's text (HTML reduced to
    // its text; a truncated body ends with "…").
    static DeepSeekError mapHTTPError(qint64 status, const QByteArray& body,
                                      bool truncated = false);
};

// The lines of a chat-completions event stream. "[DONE]" ends it; a payload
// that is no chunk but an error body ends it with apiError (a service
// reporting a failure mid-answer); every other unreadable line is skipped.
class OpenAICompatibleEventReader : public EventLineReader {
public:
    bool readLine(QByteArrayView line, QStringList& fragments) override;
};
