#pragma once

#include "Services/ModelClient.h"

#include <memory>

// The model client as the result panel's and the chat's view models hold
// it; they stream through it at temperature 0.2.
struct AIService {
    static constexpr double temperature = 0.2;

    // A model client with its defaults.
    AIService();
    explicit AIService(std::shared_ptr<const ModelClientProtocol> client);

    std::shared_ptr<const ModelClientProtocol> client;
};
