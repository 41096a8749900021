#include "Platform/GlobalShortcuts/GlobalShortcutBackend.h"
#include "Platform/GlobalShortcuts/KeySymbols.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// One entry of the portal's a(sa{sv}) shortcut lists.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(PortalShortcut)

namespace {

// The shortcut spelled the way a portal trigger is ("LOGO+SHIFT+t"); empty
// for a key without a keysym name.
QString triggerText(const KeyboardShortcut& shortcut) {
    const QString key = KeySymbols::keysymName(shortcut.key(), shortcut.isOnKeypad());
    if (key.isEmpty()) {
        return QString();
    }
    QStringList parts;
    if (shortcut.modifiers() & Qt::ControlModifier) {
        parts << QStringLiteral("CTRL");
    }
    if (shortcut.modifiers() & Qt::AltModifier) {
        parts << QStringLiteral("ALT");
    }
    if (shortcut.modifiers() & Qt::ShiftModifier) {
        parts << QStringLiteral("SHIFT");
    }
    if (shortcut.modifiers() & Qt::MetaModifier) {
        parts << QStringLiteral("LOGO");
    }
    parts << key;
    return parts.join(QLatin1Char('+'));
}

QString objectPathText(const QVariant& value) {
    if (value.canConvert<QDBusObjectPath>()) {
        const QString path = value.value<QDBusObjectPath>().path();
        if (!path.isEmpty()) {
            return path;
        }
    }
    return value.toString();
}

QSet<QString> shortcutIds(const QVariant& value) {
    QSet<QString> ids;
    for (const PortalShortcut& shortcut : qdbus_cast<QList<PortalShortcut>>(value)) {
        ids.insert(shortcut.id);
    }
    return ids;
}

bool meansNoPortal(const QDBusError& error) {
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
        return true;
    default:
        return false;
    }
}

// Waits for the Response signal of one portal request object.
class PortalRequest : public QObject {
    Q_OBJECT

public:
    using Callback = std::function<void(uint code, const QVariantMap& results)>;

    PortalRequest(QDBusConnection bus, QString path, Callback callback, QObject* parent)
        : QObject(parent)
        , m_bus(std::move(bus))
        , m_path(std::move(path))
        , m_callback(std::move(callback)) {
        m_bus.connect(portalService, m_path, requestInterface, QStringLiteral("Response"), this,
                      SLOT(response(QDBusMessage)));
    }

    // The call failed, so no Response will come.
    void abandon() { finish(); }

public slots:
    void response(const QDBusMessage& message) {
        const QVariantList arguments = message.arguments();
        const uint code = arguments.value(0).toUInt();
        const QVariantMap results = qdbus_cast<QVariantMap>(arguments.value(1));
        const Callback callback = m_callback;
        finish();
        if (callback) {
            callback(code, results);
        }
    }

private:
    void finish() {
        m_bus.disconnect(portalService, m_path, requestInterface, QStringLiteral("Response"), this,
                         SLOT(response(QDBusMessage)));
        m_callback = nullptr;
        deleteLater();
    }

    QDBusConnection m_bus;
    QString m_path;
    Callback m_callback;
};

// Binds the shortcuts in one portal session under one session token, the
// same in every launch: a desktop may keep the shortcuts in a group named
// after it (Plasma does), which then stays one group. The whole set goes
// into CreateSession, as some desktops bind only what it lists (Plasma
// 5.27, whose BindShortcuts answers an empty list); BindShortcuts asks for
// the rest. A session binds once, so a change opens it again.
class PortalShortcutBackend final : public GlobalShortcutBackend {
    Q_OBJECT

public:
    static inline const QString sessionToken = QStringLiteral("zelto");

    explicit PortalShortcutBackend(QDBusConnection bus)
        : m_bus(std::move(bus)) {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        m_available = m_bus.isConnected();
        m_bus.connect(portalService, portalPath, shortcutsInterface, QStringLiteral("Activated"),
                      this, SLOT(portalActivated(QDBusMessage)));
        m_bus.connect(portalService, portalPath, shortcutsInterface,
                      QStringLiteral("ShortcutsChanged"), this,
                      SLOT(portalShortcutsChanged(QDBusMessage)));
        auto* watcher = new QDBusServiceWatcher(portalService, m_bus,
                                                QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                &PortalShortcutBackend::portalOwnerChanged);
    }

    ~PortalShortcutBackend() override { closeSession(); }

    bool isAvailable() const override { return m_available; }

    void bind(const QString& name, const KeyboardShortcut& shortcut) override {
        const auto current = m_wanted.constFind(name);
        if (current != m_wanted.cend() && current.value() == shortcut) {
            return;
        }
        m_wanted.insert(name, shortcut);
        m_states.remove(name);
        emit stateChanged(name);
        scheduleSync();
    }

    void unbind(const QString& name) override {
        if (m_wanted.remove(name) == 0) {
            return;
        }
        m_states.remove(name);
        emit stateChanged(name);
        scheduleSync();
    }

    State state(const QString& name) const override { return m_states.value(name, State::unbound); }

private slots:
    void portalActivated(const QDBusMessage& message) {
        const QVariantList arguments = message.arguments();
        if (m_session.isEmpty() || objectPathText(arguments.value(0)) != m_session) {
            return;
        }
        const QString name = arguments.value(1).toString();
        if (m_wanted.contains(name)) {
            emit activated(name);
        }
    }

    // The user changed the triggers in the desktop's own settings.
    void portalShortcutsChanged(const QDBusMessage& message) {
        const QVariantList arguments = message.arguments();
        if (m_session.isEmpty() || objectPathText(arguments.value(0)) != m_session) {
            return;
        }
        applyBound(m_wanted.keys(), shortcutIds(arguments.value(1)));
    }

    // A portal that ends takes its sessions and its pending answers with
    // it; the one that starts next binds everything again.
    void portalOwnerChanged(const QString&, const QString& oldOwner, const QString& newOwner) {
        if (!oldOwner.isEmpty()) {
            ++m_generation;
            m_portalEnded = true;
            for (PortalRequest* pending : findChildren<PortalRequest*>()) {
                pending->abandon();
            }
            m_session.clear();
            m_busy = false;
            m_dirty = false;
            const QList<QString> names = m_states.keys();
            m_states.clear();
            for (const QString& name : names) {
                emit stateChanged(name);
            }
        }
        // A portal that our own first call starts needs nothing more.
        if (!newOwner.isEmpty() && (m_portalEnded || !m_available)) {
            m_portalEnded = false;
            m_available = m_bus.isConnected();
            scheduleSync();
        }
    }

private:
    void scheduleSync() {
        if (m_syncQueued) {
            return;
        }
        m_syncQueued = true;
        QMetaObject::invokeMethod(
            this, [this] { sync(); }, Qt::QueuedConnection);
    }

    void sync() {
        m_syncQueued = false;
        if (!m_available) {
            return;
        }
        if (m_busy) {
            m_dirty = true;
            return;
        }
        closeSession();
        if (m_wanted.isEmpty()) {
            return;
        }
        m_busy = true;
        m_dirty = false;
        createSession();
    }

    void settle() {
        m_busy = false;
        if (m_dirty) {
            scheduleSync();
        }
    }

    QString nextToken() { return QStringLiteral("zelto%1").arg(++m_tokenCounter); }

    QString requestPath(const QString& token) const {
        QString sender = m_bus.baseService();
        sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    }

    // Sends a portal call whose answer comes as a Response signal.
    // An answer from a portal that has ended since is dropped.
    void request(QDBusMessage call, const QString& token, PortalRequest::Callback onResponse) {
        const int generation = m_generation;
        QPointer<PortalRequest> pending =
            new PortalRequest(m_bus, requestPath(token), std::move(onResponse), this);
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, pending, generation](QDBusPendingCallWatcher* finished) {
                    finished->deleteLater();
                    if (!finished->isError() || generation != m_generation) {
                        return;
                    }
                    if (pending) {
                        pending->abandon();
                    }
                    fail(finished->error());
                });
    }

    // The set as the portal's a(sa{sv}) list, with the triggers we would
    // like; the desktop decides.
    QList<PortalShortcut> portalShortcuts(const QStringList& names) const {
        QList<PortalShortcut> shortcuts;
        for (const QString& name : names) {
            const auto wanted = m_wanted.constFind(name);
            if (wanted == m_wanted.cend()) {
                continue;
            }
            QVariantMap properties{{QStringLiteral("description"), name}};
            const QString trigger = triggerText(wanted.value());
            if (!trigger.isEmpty()) {
                properties.insert(QStringLiteral("preferred_trigger"), trigger);
            }
            shortcuts << PortalShortcut{name, properties};
        }
        return shortcuts;
    }

    void createSession() {
        const QString token = nextToken();
        QStringList asked = m_wanted.keys();
        asked.sort();
        QDBusMessage call = QDBusMessage::createMethodCall(
            portalService, portalPath, shortcutsInterface, QStringLiteral("CreateSession"));
        call << QVariantMap{
            {QStringLiteral("handle_token"), token},
            {QStringLiteral("session_handle_token"), sessionToken},
            {QStringLiteral("shortcuts"), QVariant::fromValue(portalShortcuts(asked))}};
        request(call, token, [this, asked](uint code, const QVariantMap& results) {
            const QString session = objectPathText(results.value(QStringLiteral("session_handle")));
            if (code != 0 || session.isEmpty()) {
                applyBound(asked, {});
                settle();
                return;
            }
            m_session = session;
            const QSet<QString> bound = shortcutIds(results.value(QStringLiteral("shortcuts")));
            QStringList rest;
            for (const QString& name : asked) {
                if (!bound.contains(name)) {
                    rest << name;
                }
            }
            if (rest.isEmpty()) {
                applyBound(asked, bound);
                settle();
                return;
            }
            bindShortcuts(asked, bound, rest);
        });
    }

    // Asks for what the session did not bind when it was created.
    void bindShortcuts(const QStringList& asked, const QSet<QString>& alreadyBound,
                       const QStringList& rest) {
        const QString token = nextToken();
        QDBusMessage call = QDBusMessage::createMethodCall(
            portalService, portalPath, shortcutsInterface, QStringLiteral("BindShortcuts"));
        call << QVariant::fromValue(QDBusObjectPath(m_session))
             << QVariant::fromValue(portalShortcuts(rest)) << QString()
             << QVariantMap{{QStringLiteral("handle_token"), token}};
        request(call, token, [this, asked, alreadyBound](uint code, const QVariantMap& results) {
            QSet<QString> bound = alreadyBound;
            if (code == 0) {
                bound.unite(shortcutIds(results.value(QStringLiteral("shortcuts"))));
            }
            applyBound(asked, bound);
            settle();
        });
    }

    void applyBound(const QStringList& asked, const QSet<QString>& bound) {
        for (const QString& name : asked) {
            if (!m_wanted.contains(name)) {
                continue;
            }
            // The portal tells only what it bound: the rest it left alone,
            // which is not the same as another program holding it.
            const State state = bound.contains(name) ? State::bound : State::notBound;
            if (m_states.value(name, State::unbound) != state) {
                m_states.insert(name, state);
                emit stateChanged(name);
            }
        }
    }

    void fail(const QDBusError& error) {
        if (meansNoPortal(error)) {
            m_available = false;
            m_states.clear();
            for (const QString& name : m_wanted.keys()) {
                emit stateChanged(name);
            }
            m_busy = false;
            return;
        }
        applyBound(m_wanted.keys(), {});
        settle();
    }

    void closeSession() {
        if (m_session.isEmpty()) {
            return;
        }
        m_bus.asyncCall(QDBusMessage::createMethodCall(portalService, m_session, sessionInterface,
                                                       QStringLiteral("Close")));
        m_session.clear();
    }

    QDBusConnection m_bus;
    bool m_available = false;
    bool m_syncQueued = false;
    bool m_busy = false;
    bool m_dirty = false;
    int m_tokenCounter = 0;
    // Counts the portals that have ended.
    int m_generation = 0;
    bool m_portalEnded = false;
    QString m_session;
    QHash<QString, KeyboardShortcut> m_wanted;
    QHash<QString, State> m_states;
};

} // namespace

std::shared_ptr<GlobalShortcutBackend> makePortalShortcutBackend(QDBusConnection bus) {
    return std::make_shared<PortalShortcutBackend>(std::move(bus));
}

#include "PortalShortcutBackend.moc"
