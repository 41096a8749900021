// glib's headers use "signals" as an identifier, which Qt defines as a
// macro: libsecret comes first and no Qt object header follows.
#include <libsecret/secret.h>

#include "Platform/Keychain/KeychainBackend.h"

namespace {

// Matched by attributes only, so items written by another schema name with
// the same attributes are found too.
const SecretSchema* schema() {
    static const SecretSchema value = [] {
        SecretSchema s{};
        s.name = "org.zelto.Zelto.Password";
        s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &value;
}

using Kind = KeychainBackend::Failure::Kind;

// The Secret Service's "is locked" error code.
constexpr int lockedStatus = SECRET_ERROR_IS_LOCKED;

Kind kindOf(const GError* error) {
    if (error->domain == SECRET_ERROR) {
        switch (error->code) {
        case SECRET_ERROR_IS_LOCKED:
            return Kind::locked;
        case SECRET_ERROR_NO_SUCH_OBJECT:
            return Kind::missingCollection;
        default:
            return Kind::other;
        }
    }
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CANCELLED:
            return Kind::dismissed;
        // No session bus to reach it by, or a Secret Service that does not
        // answer: GDBus says so with these, not with a D-Bus error.
        case G_IO_ERROR_NOT_FOUND:
        case G_IO_ERROR_CONNECTION_REFUSED:
        case G_IO_ERROR_CLOSED:
        case G_IO_ERROR_TIMED_OUT:
            return Kind::unavailable;
        default:
            return Kind::other;
        }
    }
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_REPLY:
        case G_DBUS_ERROR_TIMEOUT:
        case G_DBUS_ERROR_TIMED_OUT:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_DISCONNECTED:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
            return Kind::unavailable;
        case G_DBUS_ERROR_UNKNOWN_OBJECT:
        case G_DBUS_ERROR_UNKNOWN_METHOD:
        case G_DBUS_ERROR_UNKNOWN_INTERFACE:
            // "Object does not exist at path …": an alias pointing nowhere.
            return Kind::missingCollection;
        default:
            return Kind::other;
        }
    }
    return Kind::other;
}

[[noreturn]] void throwFailure(GError* error) {
    KeychainBackend::Failure failure{error->code, QString::fromUtf8(error->message), kindOf(error)};
    g_error_free(error);
    throw failure;
}

[[noreturn]] void throwLocked() {
    throw KeychainBackend::Failure{lockedStatus, QString(), Kind::locked};
}

GHashTable* attributes(const QByteArray& service, const QByteArray& account) {
    GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(table, const_cast<char*>("service"),
                        const_cast<char*>(service.constData()));
    g_hash_table_insert(table, const_cast<char*>("account"),
                        const_cast<char*>(account.constData()));
    return table;
}

// Searches without unlocking: an unlock may raise a prompt, and the first
// read of an item runs under the keychain cache's lock. A match that is
// only in a locked collection, or a locked default collection where nothing
// matched, is a failed read rather than a missing item.
std::optional<QByteArray> lookup(const QByteArray& service, const QByteArray& account) {
    GError* error = nullptr;
    SecretService* secretService =
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (secretService == nullptr) {
        throwFailure(error);
    }
    GHashTable* table = attributes(service, account);
    GList* items = secret_service_search_sync(
        secretService, schema(), table,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr,
        &error);
    g_hash_table_unref(table);
    if (error != nullptr) {
        g_object_unref(secretService);
        throwFailure(error);
    }
    std::optional<QByteArray> data;
    bool sawLocked = false;
    for (GList* node = items; node != nullptr && !data; node = node->next) {
        SecretItem* item = SECRET_ITEM(node->data);
        if (secret_item_get_locked(item)) {
            sawLocked = true;
            continue;
        }
        SecretValue* value = secret_item_get_secret(item);
        if (value == nullptr) {
            // Found before its secret could be loaded (the collection was
            // unlocked a moment ago): ask for it now.
            if (secret_item_load_secret_sync(item, nullptr, &error)) {
                value = secret_item_get_secret(item);
            }
            g_clear_error(&error);
        }
        if (value == nullptr) {
            // An item is there; reading it as missing would let a save
            // delete it.
            sawLocked = true;
            continue;
        }
        {
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            data = QByteArray(bytes, static_cast<qsizetype>(length));
            secret_value_unref(value);
        }
    }
    g_list_free_full(items, g_object_unref);

    if (!data && !sawLocked) {
        SecretCollection* collection = secret_collection_for_alias_sync(
            secretService, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
        if (error != nullptr) {
            g_error_free(error);
        } else if (collection != nullptr) {
            sawLocked = secret_collection_get_locked(collection);
            g_object_unref(collection);
        }
    }
    g_object_unref(secretService);
    if (!data && sawLocked) {
        throwLocked();
    }
    return data;
}

class SecretServiceKeychain final : public KeychainBackend {
public:
    std::optional<QByteArray> find(const QString& service, const QString& account) override {
        return lookup(service.toUtf8(), account.toUtf8());
    }

    void store(const QString& service, const QString& account, const QByteArray& data) override {
        const QByteArray s = service.toUtf8();
        const QByteArray a = account.toUtf8();
        const QByteArray label = "Zelto: " + a;
        SecretValue* value = secret_value_new(data.constData(), data.size(), "text/plain");
        GError* error = nullptr;
        const gboolean ok = secret_password_store_binary_sync(
            schema(), SECRET_COLLECTION_DEFAULT, label.constData(), value, nullptr, &error,
            "service", s.constData(), "account", a.constData(), nullptr);
        secret_value_unref(value);
        if (error != nullptr) {
            throwFailure(error);
        }
        if (!ok) {
            // No error: the prompt to unlock (or to create) the collection
            // was dismissed.
            throw Failure{lockedStatus, QString(), Kind::dismissed};
        }
    }

    void remove(const QString& service, const QString& account) override {
        const QByteArray s = service.toUtf8();
        const QByteArray a = account.toUtf8();
        GError* error = nullptr;
        // FALSE without an error means there was nothing to delete.
        secret_password_clear_sync(schema(), nullptr, &error, "service", s.constData(), "account",
                                   a.constData(), nullptr);
        if (error != nullptr) {
            throwFailure(error);
        }
    }
};

} // namespace

std::shared_ptr<KeychainBackend> makeSecretServiceKeychain() {
    return std::make_shared<SecretServiceKeychain>();
}
