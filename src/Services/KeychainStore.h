#pragma once

#include "Core/Error.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class KeychainBackend;

#include <QCoroTask>

// The service key and the extra headers, kept as secret items of the
// desktop's keyring and read at most once per item and process through a
// process-wide cache.
//
// Threads: every call may block for as long as the keyring takes (an
// unlock prompt waits for the user), so the main thread never makes one; it
// hands its keyring work to runOffMainThread(). The keyring calls themselves
// are made one at a time, and the cache's lock is held only to look an
// entry up or record one, never during a keyring call: itemState() and
// cachedString() never wait for the keyring.
namespace KeychainStore {

inline const QString apiKeyAccount = QStringLiteral("deepseek-api-key");
inline const QString customHeadersAccount = QStringLiteral("model-custom-headers");

class KeychainError : public ZeltoError {
public:
    // What the keyring's failure means for the user.
    enum class Reason {
        locked,
        dismissed,
        unavailable,
        missingCollection,
        // Anything else: the system's message says what.
        other,
    };

    // systemMessage: the secret store's own text for the status, if any.
    explicit KeychainError(int status, const QString& systemMessage = {},
                           Reason reason = Reason::other);

    int status() const { return m_status; }
    Reason reason() const { return m_reason; }
    bool operator==(const KeychainError& other) const { return m_status == other.m_status; }

    static KeychainError unexpectedStatus(int status, const QString& systemMessage = {},
                                          Reason reason = Reason::other) {
        return KeychainError(status, systemMessage, reason);
    }

private:
    int m_status;
    Reason m_reason;
};

// Absent: no item, or no usable item. Throws KeychainError. Blocks.
std::optional<QString> readString(const QString& account);
// Creates or replaces the item. Throws KeychainError. Blocks.
void writeString(const QString& text, const QString& account);
// Deleting an item that does not exist succeeds. Throws KeychainError.
// Blocks.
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
// What the cache holds for the account without asking the keyring: the
// item's text or nullopt (absent) once known; nullopt outside when not asked
// yet or the last read failed.
std::optional<std::optional<QString>> cachedString(const QString& account);

// The cache's one read: runs the loader when the account has no entry yet
// (or its last read failed), one keyring call at a time, and records its
// outcome; a second reader of the same account waits for the first and
// takes its outcome. The loader must not call back into the store.
std::optional<QString> resolve(const QString& account,
                               const std::function<std::optional<QString>()>& loader);

// Runs keyring work on the keyring's own thread, one piece after another in
// the order asked (a save never overtakes the read that loaded the form),
// and resumes the caller on its own thread once it is done; the work's
// failure is rethrown there.
QCoro::Task<> runOffMainThread(std::function<void()> work);

// Chooses the secret store (start-up, tests) and forgets every cached entry.
// Without a call the desktop's Secret Service is used.
void setBackend(std::shared_ptr<KeychainBackend> backend);
// The service attribute every item carries (the application id).
QString serviceName();

} // namespace KeychainStore
