#include "Services/KeychainStore.h"

#include "Core/AppIdentity.h"
#include "Platform/Keychain/KeychainBackend.h"

#include <QHash>
#include <QStringDecoder>

#include <mutex>

namespace KeychainStore {

KeychainError::KeychainError(int status, const QString& systemMessage)
    : ZeltoError(systemMessage.isEmpty()
                     ? QStringLiteral("Keychain 错误：") + QString::number(status)
                     : systemMessage)
    , m_status(status) {
}

namespace {

struct Entry {
    enum class Kind { value, missing };
    Kind kind = Kind::missing;
    QString text;
    bool failed = false; // missing because the read failed
};

class MemoryCache {
public:
    std::mutex lock;
    QHash<QString, Entry> entries;
};

MemoryCache& cache() {
    static MemoryCache instance;
    return instance;
}

std::mutex backendLock;
std::shared_ptr<KeychainBackend> currentBackend;

std::shared_ptr<KeychainBackend> backend() {
    std::lock_guard guard(backendLock);
    if (!currentBackend) {
        currentBackend = makeSecretServiceKeychain();
    }
    return currentBackend;
}

KeychainError errorFrom(const KeychainBackend::Failure& failure) {
    return KeychainError(failure.status, failure.message);
}

void record(const QString& account, Entry entry) {
    MemoryCache& c = cache();
    std::lock_guard guard(c.lock);
    c.entries.insert(account, std::move(entry));
}

} // namespace

QString serviceName() {
    return QString::fromLatin1(AppIdentity::applicationId);
}

void setBackend(std::shared_ptr<KeychainBackend> newBackend) {
    {
        std::lock_guard guard(backendLock);
        currentBackend = std::move(newBackend);
    }
    MemoryCache& c = cache();
    std::lock_guard guard(c.lock);
    c.entries.clear();
}

std::optional<QString> resolve(const QString& account,
                               const std::function<std::optional<QString>()>& loader) {
    MemoryCache& c = cache();
    std::lock_guard guard(c.lock);
    const auto found = c.entries.constFind(account);
    // A read that failed is asked again: the keyring may have been unlocked
    // since.
    if (found != c.entries.cend() && !found->failed) {
        if (found->kind == Entry::Kind::value) {
            return found->text;
        }
        return std::nullopt;
    }
    std::optional<QString> loaded;
    try {
        loaded = loader();
    } catch (...) {
        c.entries.insert(account, Entry{Entry::Kind::missing, {}, true});
        throw;
    }
    if (loaded) {
        c.entries.insert(account, Entry{Entry::Kind::value, *loaded, false});
    } else {
        c.entries.insert(account, Entry{Entry::Kind::missing, {}, false});
    }
    return loaded;
}

std::optional<QString> readString(const QString& account) {
    return resolve(account, [&account]() -> std::optional<QString> {
        std::optional<QByteArray> data;
        try {
            data = backend()->find(serviceName(), account);
        } catch (const KeychainBackend::Failure& failure) {
            throw errorFrom(failure);
        }
        if (!data) {
            return std::nullopt;
        }
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(*data);
        if (decoder.hasError()) {
            return std::nullopt;
        }
        return text;
    });
}

void writeString(const QString& text, const QString& account) {
    try {
        backend()->store(serviceName(), account, text.toUtf8());
    } catch (const KeychainBackend::Failure& failure) {
        throw errorFrom(failure);
    }
    record(account, Entry{Entry::Kind::value, text, false});
}

void deleteItem(const QString& account) {
    try {
        backend()->remove(serviceName(), account);
    } catch (const KeychainBackend::Failure& failure) {
        throw errorFrom(failure);
    }
    record(account, Entry{Entry::Kind::missing, {}, false});
}

ItemState itemState(const QString& account) {
    MemoryCache& c = cache();
    std::lock_guard guard(c.lock);
    const auto found = c.entries.constFind(account);
    if (found == c.entries.cend()) {
        return ItemState::notAsked;
    }
    if (found->kind == Entry::Kind::value) {
        return ItemState::present;
    }
    return found->failed ? ItemState::readFailed : ItemState::absent;
}

} // namespace KeychainStore
