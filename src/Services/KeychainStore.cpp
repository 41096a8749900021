#include "Services/KeychainStore.h"

#include "Core/AppIdentity.h"
#include "Platform/Keychain/KeychainBackend.h"

#include <QFuture>
#include <QHash>
#include <QStringDecoder>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <mutex>

namespace KeychainStore {

namespace {

QString sentenceFor(KeychainError::Reason reason) {
    switch (reason) {
    case KeychainError::Reason::locked:
        return QStringLiteral("密钥环已锁定，请解锁后重试。");
    case KeychainError::Reason::dismissed:
        return QStringLiteral("密钥环没有解锁，操作未完成。");
    case KeychainError::Reason::unavailable:
        return QStringLiteral("无法连接系统密钥环服务（Secret Service），请确认 GNOME Keyring、"
                              "KWallet 或 KeePassXC 等密钥环已安装并在运行。");
    case KeychainError::Reason::missingCollection:
        return QStringLiteral("密钥环中没有可用的默认集合，请在密钥环管理工具中创建或指定一个。");
    case KeychainError::Reason::other:
        break;
    }
    return QStringLiteral("密钥环操作失败。");
}

// Ours first, then the keyring's own text; a failure we cannot name with
// no text of its own is the status alone.
QString describe(int status, const QString& systemMessage, KeychainError::Reason reason) {
    const QString detail = systemMessage.trimmed();
    if (reason == KeychainError::Reason::other && detail.isEmpty()) {
        return QStringLiteral("Keychain 错误：") + QString::number(status);
    }
    QString text = sentenceFor(reason);
    if (!detail.isEmpty()) {
        text += QStringLiteral("（") + detail + QStringLiteral("）");
    }
    return text;
}

} // namespace

KeychainError::KeychainError(int status, const QString& systemMessage, Reason reason)
    : ZeltoError(describe(status, systemMessage, reason))
    , m_status(status)
    , m_reason(reason) {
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
    // Held for a lookup or a record only, never during a keyring call.
    std::mutex lock;
    QHash<QString, Entry> entries;
};

MemoryCache& cache() {
    static MemoryCache instance;
    return instance;
}

// One keyring call at a time: first reads of any accounts are serialised,
// and no write comes between a read's query and the entry it records.
std::mutex& keyringCalls() {
    static std::mutex instance;
    return instance;
}

QThreadPool& keyringThread() {
    // Never destroyed: a prompt still open at exit must not hold the exit.
    static QThreadPool* pool = [] {
        auto* threads = new QThreadPool;
        threads->setMaxThreadCount(1);
        return threads;
    }();
    return *pool;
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

KeychainError::Reason reasonOf(KeychainBackend::Failure::Kind kind) {
    using Kind = KeychainBackend::Failure::Kind;
    switch (kind) {
    case Kind::locked:
        return KeychainError::Reason::locked;
    case Kind::dismissed:
        return KeychainError::Reason::dismissed;
    case Kind::unavailable:
        return KeychainError::Reason::unavailable;
    case Kind::missingCollection:
        return KeychainError::Reason::missingCollection;
    case Kind::other:
        break;
    }
    return KeychainError::Reason::other;
}

KeychainError errorFrom(const KeychainBackend::Failure& failure) {
    return KeychainError(failure.status, failure.message, reasonOf(failure.kind));
}

// A write or delete that reached the keyring.
void record(const QString& account, Entry entry) {
    MemoryCache& c = cache();
    std::lock_guard guard(c.lock);
    c.entries.insert(account, std::move(entry));
}

// The entry a reader may answer with: not a failed read.
std::optional<Entry> settledEntry(const QString& account) {
    MemoryCache& c = cache();
    std::lock_guard guard(c.lock);
    const auto found = c.entries.constFind(account);
    if (found == c.entries.cend() || found->failed) {
        return std::nullopt;
    }
    return *found;
}

std::optional<QString> textOf(const Entry& entry) {
    if (entry.kind == Entry::Kind::value) {
        return entry.text;
    }
    return std::nullopt;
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
    if (const auto entry = settledEntry(account)) {
        return textOf(*entry);
    }
    std::lock_guard calls(keyringCalls());
    // A read that failed is asked again (the keyring may have been unlocked
    // since); one that another reader finished meanwhile is taken as is.
    if (const auto entry = settledEntry(account)) {
        return textOf(*entry);
    }
    MemoryCache& c = cache();
    std::optional<QString> loaded;
    try {
        loaded = loader();
    } catch (...) {
        std::lock_guard guard(c.lock);
        c.entries.insert(account, Entry{Entry::Kind::missing, {}, true});
        throw;
    }
    std::lock_guard guard(c.lock);
    if (loaded) {
        c.entries.insert(account, Entry{Entry::Kind::value, *loaded, false});
    } else {
        c.entries.insert(account, Entry{Entry::Kind::missing, {}, false});
    }
    return loaded;
}

std::optional<std::optional<QString>> cachedString(const QString& account) {
    if (const auto entry = settledEntry(account)) {
        return textOf(*entry);
    }
    return std::nullopt;
}

QCoro::Task<> runOffMainThread(std::function<void()> work) {
    // Carried back by hand: QtConcurrent would turn a foreign exception
    // into QUnhandledException.
    auto run = [work = std::move(work)]() -> std::exception_ptr {
        try {
            work();
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    };
    QFuture<std::exception_ptr> future = QtConcurrent::run(&keyringThread(), std::move(run));
    const std::exception_ptr failure = co_await future;
    if (failure) {
        std::rethrow_exception(failure);
    }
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
    std::lock_guard calls(keyringCalls());
    try {
        backend()->store(serviceName(), account, text.toUtf8());
    } catch (const KeychainBackend::Failure& failure) {
        throw errorFrom(failure);
    }
    record(account, Entry{Entry::Kind::value, text, false});
}

void deleteItem(const QString& account) {
    std::lock_guard calls(keyringCalls());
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
