#include "Services/AnthropicClient.h"

#include "Core/TextUtilities.h"
#include "Services/HTTPErrorBody.h"
#include "Services/JSONCoding.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace JSONCoding;

namespace Anthropic {

QByteArray Request::encode() const {
    QJsonArray list;
    for (const Message& message : messages) {
        list.append(QJsonObject{{QLatin1String("role"), message.role},
                                {QLatin1String("content"), message.content}});
    }
    QJsonObject body{
        {QLatin1String("model"), model},
        {QLatin1String("messages"), list},
        {QLatin1String("temperature"), finiteNumber(temperature, QLatin1String("temperature"))},
        {QLatin1String("stream"), stream},
        {QLatin1String("max_tokens"), maxTokens},
    };
    if (system) {
        body.insert(QLatin1String("system"), *system);
    }
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

Response Response::decode(QByteArrayView bytes) {
    const QJsonObject object = parseObject(bytes);
    Response response;
    for (const QJsonValue& element : requiredArray(object, QLatin1String("content"))) {
        const QJsonObject block = objectElement(element, QLatin1String("content"));
        response.content.append(ContentBlock{requiredString(block, QLatin1String("type")),
                                             optionalString(block, QLatin1String("text"))});
    }
    return response;
}

namespace {

StreamEvent::ErrorPayload errorPayload(const QJsonObject& object) {
    return StreamEvent::ErrorPayload{optionalString(object, QLatin1String("type")),
                                     requiredString(object, QLatin1String("message"))};
}

} // namespace

StreamEvent StreamEvent::fromJson(const QJsonObject& object) {
    StreamEvent event;
    event.type = requiredString(object, QLatin1String("type"));
    if (const auto delta = optionalObject(object, QLatin1String("delta"))) {
        event.delta = Delta{requiredString(*delta, QLatin1String("type")),
                            optionalString(*delta, QLatin1String("text"))};
    }
    if (const auto error = optionalObject(object, QLatin1String("error"))) {
        event.error = errorPayload(*error);
    }
    return event;
}

namespace {

// The names nearly every event carries.
const QStringList commonEventTypes = {
    QStringLiteral("content_block_delta"),
    QStringLiteral("content_block_start"),
    QStringLiteral("content_block_stop"),
    QStringLiteral("message_start"),
    QStringLiteral("message_delta"),
    QStringLiteral("message_stop"),
    QStringLiteral("ping"),
};
const QStringList commonDeltaTypes = {QStringLiteral("text_delta")};

} // namespace

std::optional<StreamEvent> StreamEvent::quickDecode(QByteArrayView bytes) {
    QuickReader reader(bytes);
    StreamEvent event;
    bool seenType = false;
    bool seenDelta = false;
    bool seenError = false;
    const auto readDelta = [&] {
        if (reader.skipNull()) {
            return true;
        }
        Delta delta;
        bool seenDeltaType = false;
        bool seenText = false;
        const bool read = reader.readObject([&](QByteArrayView key) {
            if (QuickReader::isKey(key, "type")) {
                return QuickReader::firstTime(seenDeltaType) &&
                       reader.readString(delta.type, commonDeltaTypes);
            }
            if (QuickReader::isKey(key, "text")) {
                return QuickReader::firstTime(seenText) && reader.readOptionalString(delta.text);
            }
            return reader.skipValue();
        });
        if (!read || !seenDeltaType) {
            return false;
        }
        event.delta = std::move(delta);
        return true;
    };
    const bool read = reader.readObject([&](QByteArrayView key) {
        if (QuickReader::isKey(key, "type")) {
            return QuickReader::firstTime(seenType) &&
                   reader.readString(event.type, commonEventTypes);
        }
        if (QuickReader::isKey(key, "delta")) {
            return QuickReader::firstTime(seenDelta) && readDelta();
        }
        if (QuickReader::isKey(key, "error")) {
            // Error events are rare; only their absence is read here.
            return QuickReader::firstTime(seenError) && reader.skipNull();
        }
        return reader.skipValue();
    });
    if (!read || !seenType || !reader.atEnd()) {
        return std::nullopt;
    }
    return event;
}

APIErrorBody APIErrorBody::decode(QByteArrayView bytes) {
    return APIErrorBody{errorPayload(requiredObject(parseObject(bytes), QLatin1String("error")))};
}

} // namespace Anthropic

namespace {

QCoro::Task<QString> completeAnswer(AnthropicClient client, QList<DeepSeek::Message> messages,
                                    QString model, double temperature, TaskHandle task) {
    const HTTPRequest request = client.makeRequest(messages, model, temperature, false);
    const QByteArray body =
        co_await fetchWholeAnswer(client.httpClient, request, &AnthropicClient::mapHTTPError,
                                  SecretMask(request, client.customHeaders), task);
    Anthropic::Response response;
    try {
        response = Anthropic::Response::decode(body);
    } catch (const DecodingError& error) {
        throw DeepSeekError::decoding(error.description());
    }
    QString text;
    for (const auto& block : std::as_const(response.content)) {
        if (block.type == QLatin1String("text") && block.text) {
            text += *block.text;
        }
    }
    if (text.isEmpty()) {
        throw DeepSeekError::emptyResponse();
    }
    co_return text;
}

} // namespace

QCoro::Task<QString> AnthropicClient::complete(QList<DeepSeek::Message> messages, QString model,
                                               double temperature, TaskHandle task) const {
    return completeAnswer(*this, std::move(messages), std::move(model), temperature,
                          std::move(task));
}

Async::Stream<QString> AnthropicClient::stream(QList<DeepSeek::Message> messages, QString model,
                                               double temperature) const {
    auto [reader, writer] = Async::makeStream<QString>();
    stream(std::move(writer), std::move(messages), std::move(model), temperature);
    return std::move(reader);
}

void AnthropicClient::stream(Async::StreamWriter<QString> writer, QList<DeepSeek::Message> messages,
                             QString model, double temperature) const {
    HTTPRequest request;
    try {
        request = makeRequest(messages, model, temperature, true);
    } catch (...) {
        writer.fail(std::current_exception());
        return;
    }
    SecretMask mask(request, customHeaders);
    relayEventStream(httpClient, std::move(request), std::make_shared<AnthropicEventReader>(),
                     &mapHTTPError, std::move(mask), std::move(writer));
}

HTTPRequest AnthropicClient::makeRequest(const QList<DeepSeek::Message>& messages,
                                         const QString& model, double temperature,
                                         bool stream) const {
    QStringList systemParts;
    QList<Anthropic::Message> conversation;
    bool hasSystem = false;
    for (const DeepSeek::Message& message : messages) {
        if (message.role == QLatin1String("system")) {
            systemParts.append(message.content);
            hasSystem = true;
        } else if (message.role == QLatin1String("user") ||
                   message.role == QLatin1String("assistant")) {
            conversation.append(Anthropic::Message{message.role, message.content});
        }
    }
    const QString systemText = systemParts.join(QStringLiteral("\n\n"));

    HTTPRequest request;
    request.method = "POST";
    request.url = endpoint;
    request.timeout = modelRequestTimeout;
    request.setHeader("Content-Type", "application/json");
    request.setHeader("Accept", stream ? "text/event-stream" : "application/json");
    request.setHeader("anthropic-version", "2023-06-01");
    const QString key = TextUtilities::trimmed(apiKey);
    if (!key.isEmpty()) {
        request.setHeader("x-api-key", key.toUtf8());
    }
    for (auto it = customHeaders.cbegin(); it != customHeaders.cend(); ++it) {
        request.setHeader(it.key().toUtf8(), it.value().toUtf8());
    }
    Anthropic::Request body;
    body.model = model;
    body.maxTokens = maxOutputTokens;
    if (hasSystem && !systemText.isEmpty()) {
        body.system = systemText;
    }
    body.messages = conversation;
    body.temperature = temperature;
    body.stream = stream;
    request.body = body.encode();
    return request;
}

DeepSeekError AnthropicClient::mapHTTPError(qint64 status, const QByteArray& body, bool truncated) {
    try {
        const auto error = Anthropic::APIErrorBody::decode(body).error;
        return DeepSeekError::apiError(error.message, error.type, std::nullopt);
    } catch (const DecodingError&) {
        return DeepSeekError::httpStatus(status, HTTPErrorBody::text(body, truncated));
    }
}

bool AnthropicEventReader::readLine(QByteArrayView line, QStringList& fragments) {
    const auto payload = dataPayload(line);
    if (!payload) {
        return true;
    }
    std::optional<Anthropic::StreamEvent> event = Anthropic::StreamEvent::quickDecode(*payload);
    if (!event) {
        try {
            event = Anthropic::StreamEvent::fromJson(parseObject(*payload));
        } catch (const DecodingError&) {
            return true;
        }
    }
    if (event->type == QLatin1String("error") && event->error) {
        throw DeepSeekError::apiError(event->error->message, event->error->type, std::nullopt);
    }
    if (event->type == QLatin1String("content_block_delta") && event->delta &&
        event->delta->type == QLatin1String("text_delta") && event->delta->text &&
        !event->delta->text->isEmpty()) {
        fragments.append(*event->delta->text);
    }
    return event->type != QLatin1String("message_stop");
}
