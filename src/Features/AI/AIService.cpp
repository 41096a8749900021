#include "Features/AI/AIService.h"

AIService::AIService()
    : client(std::make_shared<ModelClient>()) {
}

AIService::AIService(std::shared_ptr<const ModelClientProtocol> client)
    : client(std::move(client)) {
}
