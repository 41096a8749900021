#include "Services/OpenAICompatibleClient.h"

#include "Core/TextUtilities.h"
#include "Services/HTTPErrorBody.h"
#include "Services/JSONCoding.h"

namespace {

QCoro::Task<QString> completeAnswer(OpenAICompatibleClient client,
                                    QList<DeepSeek::Message> messages, QString model,
                                    double temperature, TaskHandle task) {
    const HTTPRequest request = client.makeRequest(messages, model, temperature, false);
    const QByteArray body =
        co_await fetchWholeAnswer(client.httpClient, request, &OpenAICompatibleClient::mapHTTPError,
                                  SecretMask(request, client.customHeaders), task);
    DeepSeek::ChatResponse response;
    try {
        response = DeepSeek::ChatResponse::decode(body);
    } catch (const JSONCoding::DecodingError& error) {
        throw DeepSeekError::decoding(error.description());
    }
    if (response.choices.isEmpty() || response.choices.first().message.content.isEmpty()) {
        throw DeepSeekError::emptyResponse();
    }
    co_return response.choices.first().message.content;
}

} // namespace

QCoro::Task<QString> OpenAICompatibleClient::complete(QList<DeepSeek::Message> messages,
                                                      QString model, double temperature,
                                                      TaskHandle task) const {
    // A copy of the client runs the request, so the caller's may go away.
    return completeAnswer(*this, std::move(messages), std::move(model), temperature,
                          std::move(task));
}

Async::Stream<QString> OpenAICompatibleClient::stream(QList<DeepSeek::Message> messages,
                                                      QString model, double temperature) const {
    auto [reader, writer] = Async::makeStream<QString>();
    stream(std::move(writer), std::move(messages), std::move(model), temperature);
    return std::move(reader);
}

void OpenAICompatibleClient::stream(Async::StreamWriter<QString> writer,
                                    QList<DeepSeek::Message> messages, QString model,
                                    double temperature) const {
    HTTPRequest request;
    try {
        request = makeRequest(messages, model, temperature, true);
    } catch (...) {
        writer.fail(std::current_exception());
        return;
    }
    SecretMask mask(request, customHeaders);
    relayEventStream(httpClient, std::move(request),
                     std::make_shared<OpenAICompatibleEventReader>(), &mapHTTPError,
                     std::move(mask), std::move(writer));
}

HTTPRequest OpenAICompatibleClient::makeRequest(const QList<DeepSeek::Message>& messages,
                                                const QString& model, double temperature,
                                                bool stream) const {
    const QString key =
        TextUtilities::trimmed(apiKeyProvider ? apiKeyProvider().value_or(QString()) : QString());
    bool hasAuthorizationHeader = false;
    for (auto it = customHeaders.cbegin(); it != customHeaders.cend(); ++it) {
        if (it.key().compare(QLatin1String("Authorization"), Qt::CaseInsensitive) == 0 &&
            !it.value().isEmpty()) {
            hasAuthorizationHeader = true;
        }
    }
    if (key.isEmpty() && !hasAuthorizationHeader) {
        throw DeepSeekError::missingAPIKey();
    }

    HTTPRequest request;
    request.method = "POST";
    request.url = endpointURL(baseURL);
    request.timeout = modelRequestTimeout;
    if (!key.isEmpty()) {
        request.setHeader("Authorization", "Bearer " + key.toUtf8());
    }
    request.setHeader("Content-Type", "application/json");
    request.setHeader("Accept", stream ? "text/event-stream" : "application/json");
    for (auto it = customHeaders.cbegin(); it != customHeaders.cend(); ++it) {
        request.setHeader(it.key().toUtf8(), it.value().toUtf8());
    }
    request.body = DeepSeek::ChatRequest{model, messages, temperature, stream}.encode();
    return request;
}

QUrl OpenAICompatibleClient::endpointURL(const QUrl& url) {
    static const QString endpoint = QStringLiteral("chat/completions");
    QString path = url.path();
    qsizetype begin = 0;
    qsizetype end = path.size();
    while (begin < end && path.at(begin) == QLatin1Char('/')) {
        ++begin;
    }
    while (end > begin && path.at(end - 1) == QLatin1Char('/')) {
        --end;
    }
    if (path.mid(begin, end - begin).toLower().endsWith(endpoint)) {
        return url;
    }
    if (!path.endsWith(QLatin1Char('/'))) {
        path += QLatin1Char('/');
    }
    QUrl extended = url;
    extended.setPath(path + endpoint);
    return extended;
}

DeepSeekError OpenAICompatibleClient::mapHTTPError(qint64 status, const QByteArray& body,
                                                   bool truncated) {
    try {
        const auto error = DeepSeek::APIErrorBody::decode(body).error;
        return DeepSeekError::apiError(error.message, error.type, error.code);
    } catch (const JSONCoding::DecodingError&) {
        return DeepSeekError::httpStatus(status, HTTPErrorBody::text(body, truncated));
    }
}

bool OpenAICompatibleEventReader::readLine(QByteArrayView line, QStringList& fragments) {
    const auto payload = dataPayload(line);
    if (!payload) {
        return true;
    }
    if (*payload == "[DONE]") {
        return false;
    }
    const auto appendFragments = [&](const DeepSeek::ChatStreamChunk& chunk) {
        for (const auto& choice : chunk.choices) {
            if (choice.delta.content && !choice.delta.content->isEmpty()) {
                fragments.append(*choice.delta.content);
            }
        }
    };
    if (const auto chunk = DeepSeek::ChatStreamChunk::quickDecode(*payload)) {
        appendFragments(*chunk);
        return true;
    }
    QJsonObject object;
    try {
        object = JSONCoding::parseObject(*payload);
    } catch (const JSONCoding::DecodingError&) {
        return true;
    }
    DeepSeek::ChatStreamChunk chunk;
    try {
        chunk = DeepSeek::ChatStreamChunk::fromJson(object);
    } catch (const JSONCoding::DecodingError&) {
        std::optional<DeepSeek::APIErrorBody> errorBody;
        try {
            errorBody = DeepSeek::APIErrorBody::fromJson(object);
        } catch (const JSONCoding::DecodingError&) {
            return true;
        }
        throw DeepSeekError::apiError(errorBody->error.message, errorBody->error.type,
                                      errorBody->error.code);
    }
    appendFragments(chunk);
    return true;
}
