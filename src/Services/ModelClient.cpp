#include "Services/ModelClient.h"

#include "Platform/HTTP/URLSessionHTTPClient.h"
#include "Services/AnthropicClient.h"
#include "Services/AppConfig.h"
#include "Services/OpenAICompatibleClient.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <variant>

namespace {

std::shared_ptr<HTTPClientProtocol> sharedHTTPClient() {
    // The shared client lives for the whole process: nothing to own.
    return std::shared_ptr<HTTPClientProtocol>(std::shared_ptr<void>(),
                                               &URLSessionHTTPClient::shared());
}

// The configuration, validated, with what goes on the wire.
struct ResolvedService {
    ModelAPIConfiguration configuration;
    QUrl endpoint;
    HeaderMap headers;
};

using ProviderResult = std::variant<ModelAPIConfiguration, std::exception_ptr>;

// Not the global pool: the application's end waits for every thread of that
// one, and the default provider may be waiting for the keyring (behind an
// unlock prompt, or a Secret Service that does not answer). Never destroyed,
// like the keyring's own thread.
QThreadPool& providerThreads() {
    static QThreadPool* pool = new QThreadPool;
    return *pool;
}

// Asks the provider on a worker thread, carrying its failure back.
QCoro::Task<ResolvedService> resolve(ConfigurationProvider provider) {
    // Named, not temporaries inside the co_await: GCC 12 mishandles those.
    auto ask = [provider]() -> ProviderResult {
        try {
            return provider();
        } catch (...) {
            return std::current_exception();
        }
    };
    QFuture<ProviderResult> future = QtConcurrent::run(&providerThreads(), ask);
    const ProviderResult result = co_await future;
    if (const auto* failure = std::get_if<std::exception_ptr>(&result)) {
        std::rethrow_exception(*failure);
    }
    const ModelAPIConfiguration configuration = std::get<ModelAPIConfiguration>(result).validated();
    co_return ResolvedService{configuration, configuration.endpointURL(),
                              configuration.normalizedHeaders()};
}

OpenAICompatibleClient openAIClient(const std::shared_ptr<HTTPClientProtocol>& httpClient,
                                    const ResolvedService& service) {
    const QString key = service.configuration.apiKey;
    return OpenAICompatibleClient{httpClient, service.endpoint,
                                  [key]() -> std::optional<QString> { return key; },
                                  service.headers};
}

AnthropicClient anthropicClient(const std::shared_ptr<HTTPClientProtocol>& httpClient,
                                const ResolvedService& service) {
    return AnthropicClient{httpClient, service.endpoint, service.configuration.apiKey,
                           service.headers, service.configuration.maxOutputTokens};
}

QCoro::Task<QString> completeAnswer(std::shared_ptr<HTTPClientProtocol> httpClient,
                                    ConfigurationProvider provider,
                                    QList<DeepSeek::Message> messages, double temperature,
                                    TaskHandle task) {
    const ResolvedService service = co_await resolve(provider);
    const QString& model = service.configuration.model;
    QCoro::Task<QString> answer =
        service.configuration.standard == ModelAPIStandard::anthropic
            ? anthropicClient(httpClient, service).complete(messages, model, temperature, task)
            : openAIClient(httpClient, service).complete(messages, model, temperature, task);
    co_return co_await answer;
}

QCoro::Task<> streamAnswer(std::shared_ptr<HTTPClientProtocol> httpClient,
                           ConfigurationProvider provider, QList<DeepSeek::Message> messages,
                           double temperature, Async::StreamWriter<QString> writer) {
    if (!writer.isOpen()) {
        co_return;
    }
    ResolvedService service;
    try {
        service = co_await resolve(provider);
    } catch (...) {
        writer.fail(std::current_exception());
        co_return;
    }
    if (!writer.isOpen()) {
        co_return;
    }
    // The protocol client writes into this very stream: no relay hop.
    const QString& model = service.configuration.model;
    switch (service.configuration.standard) {
    case ModelAPIStandard::anthropic:
        anthropicClient(httpClient, service)
            .stream(std::move(writer), messages, model, temperature);
        co_return;
    case ModelAPIStandard::openAICompatible:
        break;
    }
    openAIClient(httpClient, service).stream(std::move(writer), messages, model, temperature);
}

} // namespace

ModelClient::ModelClient(std::shared_ptr<HTTPClientProtocol> httpClient,
                         ConfigurationProvider configurationProvider)
    : m_httpClient(httpClient ? std::move(httpClient) : sharedHTTPClient())
    , m_configurationProvider(
          configurationProvider
              ? std::move(configurationProvider)
              : ConfigurationProvider(&AppConfig::modelAPIConfigurationForRequest)) {
}

QCoro::Task<QString> ModelClient::complete(QList<DeepSeek::Message> messages, double temperature,
                                           TaskHandle task) const {
    return completeAnswer(m_httpClient, m_configurationProvider, std::move(messages), temperature,
                          std::move(task));
}

FragmentStream ModelClient::stream(QList<DeepSeek::Message> messages, double temperature) const {
    auto [reader, writer] = Async::makeStream<QString>();
    // Started on the next turn of the event loop, so the provider is never
    // asked before this returns.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [httpClient = m_httpClient, provider = m_configurationProvider, messages, temperature,
         writer = std::move(writer)]() {
            streamAnswer(httpClient, provider, messages, temperature, writer);
        },
        Qt::QueuedConnection);
    return std::move(reader);
}
