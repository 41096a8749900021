#include "Platform/Environment/Environment.h"

#include <QByteArray>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

std::mutex providerMutex;
std::shared_ptr<const Environment::Provider> provider;

std::optional<QString> processValue(const QString& name) {
    const QByteArray key = name.toLocal8Bit();
    // getenv is safe here: the process never calls setenv after start-up.
    const char* raw = std::getenv(key.constData());
    if (raw == nullptr) {
        return std::nullopt;
    }
    return QString::fromLocal8Bit(raw);
}

} // namespace

namespace Environment {

std::optional<QString> value(const QString& name) {
    std::shared_ptr<const Provider> current;
    {
        std::lock_guard lock(providerMutex);
        current = provider;
    }
    if (current) {
        return (*current)(name);
    }
    return processValue(name);
}

void setProvider(Provider newProvider) {
    std::lock_guard lock(providerMutex);
    if (newProvider) {
        provider = std::make_shared<const Provider>(std::move(newProvider));
    } else {
        provider.reset();
    }
}

} // namespace Environment
