#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// A store of secret items found by (service, account). Calls may block and
// may come from any thread.
class KeychainBackend {
public:
    // A failure of the secret store: what kind, the status code and the
    // system's message for it (may be empty).
    struct Failure {
        enum class Kind {
            // A collection is locked (and was not unlocked).
            locked,
            // The user dismissed the keyring's prompt.
            dismissed,
            // No Secret Service answers on the session bus.
            unavailable,
            // The collection asked for (the default one) does not exist.
            missingCollection,
            other,
        };
        int status = 0;
        QString message;
        Kind kind = Kind::other;
    };

    virtual ~KeychainBackend() = default;

    // The item's bytes, or nullopt when no item exists. Throws Failure,
    // also when the store cannot tell (a locked collection).
    virtual std::optional<QByteArray> find(const QString& service, const QString& account) = 0;
    // Creates or replaces the item. Throws Failure.
    virtual void store(const QString& service, const QString& account, const QByteArray& data) = 0;
    // Deletes the item; deleting a missing item succeeds. Throws Failure.
    virtual void remove(const QString& service, const QString& account) = 0;
};

// The desktop's Secret Service (GNOME Keyring, KWallet, KeePassXC) over
// libsecret.
std::shared_ptr<KeychainBackend> makeSecretServiceKeychain();
