#pragma once

#include "Core/Async/Stream.h"
#include "Core/Async/TaskHandle.h"
#include "Platform/HTTP/HTTPClientProtocol.h"
#include "Services/DeepSeek.h"
#include "Services/ModelAPIConfiguration.h"

#include <QCoroTask>

#include <functional>
#include <memory>

// The text fragments of a streamed answer, in arrival order. It ends
// normally, or fails with a DeepSeekError or the system's failure; a
// cancelled stream ends without an error.
using FragmentStream = Async::Stream<QString>;

// What every feature asks of the model service. Tests substitute a fake.
class ModelClientProtocol {
public:
    virtual ~ModelClientProtocol() = default;

    // The whole answer, not trimmed. Cancelling the task cancels the
    // transfer (the request then fails as a transport failure).
    virtual QCoro::Task<QString> complete(QList<DeepSeek::Message> messages, double temperature,
                                          TaskHandle task = TaskHandle()) const = 0;
    // Returns at once, without failing; nothing is resolved or sent before
    // it returns. Every failure arrives through the stream.
    virtual FragmentStream stream(QList<DeepSeek::Message> messages, double temperature) const = 0;
};

using ConfigurationProvider = std::function<ModelAPIConfiguration()>;

// The one door to the model service. At the start of every request it asks
// its provider for the configuration (on a worker thread: the keyring read
// may block), validates it and hands the request to a client of the
// configured protocol built for that request. Failures reach the caller
// unchanged. Immutable; copies share the transport and the provider; one
// value may serve any number of requests at once. Used on the main thread.
class ModelClient : public ModelClientProtocol {
public:
    // Empty arguments mean URLSessionHTTPClient::shared() and
    // AppConfig::modelAPIConfigurationForRequest (which says so when the
    // keyring could not be read). The provider must be callable from any
    // thread.
    explicit ModelClient(std::shared_ptr<HTTPClientProtocol> httpClient = {},
                         ConfigurationProvider configurationProvider = {});

    QCoro::Task<QString> complete(QList<DeepSeek::Message> messages, double temperature,
                                  TaskHandle task = TaskHandle()) const override;
    FragmentStream stream(QList<DeepSeek::Message> messages, double temperature) const override;

    const std::shared_ptr<HTTPClientProtocol>& httpClient() const { return m_httpClient; }

private:
    std::shared_ptr<HTTPClientProtocol> m_httpClient;
    ConfigurationProvider m_configurationProvider;
};
