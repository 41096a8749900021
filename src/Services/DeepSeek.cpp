#include "Services/DeepSeek.h"

#include "Services/JSONCoding.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>

using namespace JSONCoding;

namespace DeepSeek {

QJsonObject Message::toJson() const {
    return QJsonObject{{QLatin1String("role"), role}, {QLatin1String("content"), content}};
}

Message Message::fromJson(const QJsonObject& object) {
    return Message{requiredString(object, QLatin1String("role")),
                   requiredString(object, QLatin1String("content"))};
}

Message Message::decode(QByteArrayView bytes) {
    return fromJson(parseObject(bytes));
}

size_t qHash(const Message& message, size_t seed) noexcept {
    return qHashMulti(seed, message.role, message.content);
}

QByteArray ChatRequest::encode() const {
    QJsonArray list;
    for (const Message& message : messages) {
        list.append(message.toJson());
    }
    const QJsonObject body{
        {QLatin1String("model"), model},
        {QLatin1String("messages"), list},
        {QLatin1String("temperature"), finiteNumber(temperature, QLatin1String("temperature"))},
        {QLatin1String("stream"), stream},
    };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

ChatResponse ChatResponse::decode(QByteArrayView bytes) {
    const QJsonObject object = parseObject(bytes);
    ChatResponse response;
    for (const QJsonValue& element : requiredArray(object, QLatin1String("choices"))) {
        const QJsonObject choice = objectElement(element, QLatin1String("choices"));
        response.choices.append(
            Choice{Message::fromJson(requiredObject(choice, QLatin1String("message")))});
    }
    return response;
}

ChatStreamChunk ChatStreamChunk::fromJson(const QJsonObject& object) {
    ChatStreamChunk chunk;
    for (const QJsonValue& element : requiredArray(object, QLatin1String("choices"))) {
        const QJsonObject choice = objectElement(element, QLatin1String("choices"));
        const QJsonObject delta = requiredObject(choice, QLatin1String("delta"));
        chunk.choices.append(Choice{Choice::Delta{optionalString(delta, QLatin1String("content"))},
                                    optionalString(choice, QLatin1String("finish_reason"))});
    }
    return chunk;
}

ChatStreamChunk ChatStreamChunk::decode(QByteArrayView bytes) {
    return fromJson(parseObject(bytes));
}

std::optional<ChatStreamChunk> ChatStreamChunk::quickDecode(QByteArrayView bytes) {
    QuickReader reader(bytes);
    ChatStreamChunk chunk;
    bool seenChoices = false;
    const auto readChoice = [&] {
        Choice choice;
        bool seenDelta = false;
        bool seenContent = false;
        bool seenFinishReason = false;
        const auto readDeltaMember = [&](QByteArrayView key) {
            if (QuickReader::isKey(key, "content")) {
                return QuickReader::firstTime(seenContent) &&
                       reader.readOptionalString(choice.delta.content);
            }
            return reader.skipValue();
        };
        const bool read = reader.readObject([&](QByteArrayView key) {
            if (QuickReader::isKey(key, "delta")) {
                return QuickReader::firstTime(seenDelta) && reader.readObject(readDeltaMember);
            }
            if (QuickReader::isKey(key, "finish_reason")) {
                return QuickReader::firstTime(seenFinishReason) &&
                       reader.readOptionalString(choice.finishReason);
            }
            return reader.skipValue();
        });
        if (!read || !seenDelta) {
            return false;
        }
        chunk.choices.append(std::move(choice));
        return true;
    };
    const bool read = reader.readObject([&](QByteArrayView key) {
        if (QuickReader::isKey(key, "choices")) {
            return QuickReader::firstTime(seenChoices) && reader.readArray(readChoice);
        }
        return reader.skipValue();
    });
    if (!read || !seenChoices || !reader.atEnd()) {
        return std::nullopt;
    }
    return chunk;
}

APIErrorBody APIErrorBody::fromJson(const QJsonObject& object) {
    const QJsonObject error = requiredObject(object, QLatin1String("error"));
    return APIErrorBody{ErrorPayload{requiredString(error, QLatin1String("message")),
                                     optionalString(error, QLatin1String("type")),
                                     optionalString(error, QLatin1String("code"))}};
}

APIErrorBody APIErrorBody::decode(QByteArrayView bytes) {
    return fromJson(parseObject(bytes));
}

} // namespace DeepSeek
