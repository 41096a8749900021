#pragma once

#include "Core/Error.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class KeychainBackend;

// The service key and the extra headers, kept as secret items of the
// desktop's keyring and read at most once per item and process through a
// process-wide cache.
namespace KeychainStore {

inline const QString apiKeyAccount = QStringLiteral("deepseek-api-key");
inline const QString customHeadersAccount = QStringLiteral("model-custom-headers");

class KeychainError : public ZeltoError {
public:
    // systemMessage: the secret store's own text for the status, if any.
    explicit KeychainError(int status, const QString& systemMessage = {});

    int status() const { return m_status; }
    bool operator==(const KeychainError& other) const { return m_status == other.m_status; }

    static KeychainError unexpectedStatus(int status, const QString& systemMessage = {}) {
        return KeychainError(status, systemMessage);
    }

private:
    int m_status;
};

// Absent: no item, or no usable item. Throws KeychainError.
std::optional<QString> readString(const QString& account);
// Creates or replaces the item. Throws KeychainError.
void writeString(const QString& text, const QString& account);
// Deleting an item that does not exist succeeds. Throws KeychainError.
void deleteItem(const QString& account);

// What the cache knows of an account. A failed read is not kept as an
// answer: the next read asks the keyring again.
enum class ItemState {
    notAsked,
    present,
    absent,
    readFailed,
};
ItemState itemState(const QString& account);

// The cache's one read: runs the loader under the cache's lock when the
// account has no entry yet (or its last read failed), and records its
// outcome.
std::optional<QString> resolve(const QString& account,
                               const std::function<std::optional<QString>()>& loader);

// Chooses the secret store (start-up, tests) and forgets every cached entry.
// Without a call the desktop's Secret Service is used.
void setBackend(std::shared_ptr<KeychainBackend> backend);
// The service attribute every item carries (the application id).
QString serviceName();

} // namespace KeychainStore
