#include "Core/Hotkey/HotkeyManager.h"
#include "Platform/GlobalShortcuts/GlobalShortcutBackend.h"
#include "Platform/GlobalShortcuts/ShortcutRegistry.h"
#include "support/TestEnvironment.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QTest>

#include <memory>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

struct Entry {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const Entry& entry) {
    argument.beginStructure();
    argument << entry.id << entry.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Entry& entry) {
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(Entry)

namespace {

QString senderPart(const QString& sender) {
    QString part = sender.mid(sender.startsWith(QLatin1Char(':')) ? 1 : 0);
    return part.replace(QLatin1Char('.'), QLatin1Char('_'));
}

// The desktop portal's GlobalShortcuts on a connection of its own: sessions,
// bindings (all accepted but the refused ids) and activations on demand.
class FakePortal final : public QDBusVirtualObject {
public:
    FakePortal()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                              QStringLiteral("fake-portal"))) {
        qDBusRegisterMetaType<Entry>();
        qDBusRegisterMetaType<QList<Entry>>();
        m_registered = m_bus.registerService(portalService) &&
                       m_bus.registerVirtualObject(portalPath, this, QDBusConnection::SubPath);
    }

    ~FakePortal() override {
        m_bus.unregisterObject(portalPath);
        m_bus.unregisterService(portalService);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    }

    bool isRegistered() const { return m_registered; }

    QString introspect(const QString&) const override { return QString(); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QVariantList arguments = message.arguments();
        if (message.interface() == shortcutsInterface &&
            message.member() == QLatin1String("CreateSession")) {
            const QVariantMap options = qdbus_cast<QVariantMap>(arguments.value(0));
            const QString session =
                portalPath +
                QStringLiteral("/session/%1/%2")
                    .arg(senderPart(message.service()),
                         options.value(QStringLiteral("session_handle_token")).toString());
            sessions << session;
            respond(message, connection, options, 0, {{QStringLiteral("session_handle"), session}});
            return true;
        }
        if (message.interface() == shortcutsInterface &&
            message.member() == QLatin1String("BindShortcuts")) {
            const QString session = qdbus_cast<QDBusObjectPath>(arguments.value(0)).path();
            const QList<Entry> asked = qdbus_cast<QList<Entry>>(arguments.value(1));
            const QVariantMap options = qdbus_cast<QVariantMap>(arguments.value(3));
            bound.clear();
            QList<Entry> accepted;
            for (const Entry& entry : asked) {
                bound.insert(entry.id, entry.properties);
                if (!refused.contains(entry.id)) {
                    accepted << Entry{entry.id,
                                      {{QStringLiteral("description"),
                                        entry.properties.value(QStringLiteral("description"))}}};
                }
            }
            boundSessions << session;
            respond(message, connection, options, responseCode,
                    {{QStringLiteral("shortcuts"), QVariant::fromValue(accepted)}});
            return true;
        }
        if (message.member() == QLatin1String("Close")) {
            closed << message.path();
            connection.send(message.createReply());
            return true;
        }
        connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
        return true;
    }

    void activate(const QString& session, const QString& id) {
        QDBusMessage signal =
            QDBusMessage::createSignal(portalPath, shortcutsInterface, QStringLiteral("Activated"));
        signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(0)
               << QVariantMap();
        m_bus.send(signal);
    }

    QStringList sessions;
    QStringList boundSessions;
    QStringList closed;
    QHash<QString, QVariantMap> bound;
    QSet<QString> refused;
    uint responseCode = 0;

private:
    // Answers with the request object's path, then its Response signal.
    void respond(const QDBusMessage& message, const QDBusConnection& connection,
                 const QVariantMap& options, uint code, const QVariantMap& results) {
        const QString request =
            portalPath + QStringLiteral("/request/%1/%2")
                             .arg(senderPart(message.service()),
                                  options.value(QStringLiteral("handle_token")).toString());
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QDBusMessage response = QDBusMessage::createSignal(
            request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        response << code << results;
        connection.send(response);
    }

    QDBusConnection m_bus;
    bool m_registered = false;
};

const KeyboardShortcut ctrlAltK(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);

struct Launch {
    ShortcutRegistry registry;
    QList<ZeShortcut> dispatched;

    Launch() {
        registry.setBackend(makePortalShortcutBackend(QDBusConnection::sessionBus()));
        HotkeyManager::bindAll(registry, [this](ZeShortcut shortcut) { dispatched << shortcut; });
    }

    ShortcutRegistry::Status status(ZeShortcut shortcut) {
        return registry.status(ZeShortcuts::name(shortcut));
    }
};

} // namespace

class TestPortalShortcutBackend : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(QDBusConnection::sessionBus().isConnected()); }

    void bindsTheWholeSetInOneSession() {
        TestEnvironment environment;
        FakePortal portal;
        QVERIFY(portal.isRegistered());
        Launch launch;
        QTRY_COMPARE(launch.status(ZeShortcut::captureTranslate), ShortcutRegistry::Status::active);
        QCOMPARE(launch.status(ZeShortcut::askWhatIsThis), ShortcutRegistry::Status::active);
        QCOMPARE(launch.status(ZeShortcut::directAskAI), ShortcutRegistry::Status::active);
        QCOMPARE(launch.status(ZeShortcut::captureOCR), ShortcutRegistry::Status::inactive);
        // The thirteen handlers are bound together, not one session each.
        QTest::qWait(100);
        QCOMPARE(portal.sessions.size(), 1);
        QCOMPARE(portal.boundSessions, portal.sessions);

        QStringList ids = portal.bound.keys();
        ids.sort();
        QCOMPARE(ids, (QStringList{"zelto.askWhatIsThis", "zelto.captureTranslate",
                                   "zelto.directAskAI"}));
        const QVariantMap translate = portal.bound.value(QStringLiteral("zelto.captureTranslate"));
        QCOMPARE(translate.value(QStringLiteral("preferred_trigger")).toString(),
                 QStringLiteral("SHIFT+LOGO+t"));
        QCOMPARE(translate.value(QStringLiteral("description")).toString(),
                 QStringLiteral("zelto.captureTranslate"));

        portal.activate(portal.sessions.first(), QStringLiteral("zelto.captureTranslate"));
        QTRY_COMPARE(launch.dispatched, QList<ZeShortcut>{ZeShortcut::captureTranslate});
    }

    void refusedShortcutIsReported() {
        TestEnvironment environment;
        FakePortal portal;
        portal.refused.insert(QStringLiteral("zelto.directAskAI"));
        Launch launch;
        QTRY_COMPARE(launch.status(ZeShortcut::directAskAI), ShortcutRegistry::Status::notBound);
        QCOMPARE(launch.status(ZeShortcut::captureTranslate), ShortcutRegistry::Status::active);
    }

    void cancelledDialogRefusesAll() {
        TestEnvironment environment;
        FakePortal portal;
        portal.responseCode = 1;
        Launch launch;
        QTRY_COMPARE(launch.status(ZeShortcut::captureTranslate), ShortcutRegistry::Status::notBound);
        QCOMPARE(launch.status(ZeShortcut::directAskAI), ShortcutRegistry::Status::notBound);
    }

    void changedShortcutRebindsInANewSession() {
        TestEnvironment environment;
        FakePortal portal;
        Launch launch;
        QTRY_COMPARE(launch.status(ZeShortcut::captureTranslate), ShortcutRegistry::Status::active);
        const QString first = portal.sessions.first();

        launch.registry.setShortcut(ctrlAltK, ShortcutNames::captureOCR());
        QTRY_COMPARE(launch.status(ZeShortcut::captureOCR), ShortcutRegistry::Status::active);
        QCOMPARE(portal.sessions.size(), 2);
        QCOMPARE(portal.closed, QStringList{first});
        QCOMPARE(portal.bound.value(QStringLiteral("zelto.captureOCR"))
                     .value(QStringLiteral("preferred_trigger"))
                     .toString(),
                 QStringLiteral("CTRL+ALT+k"));
        QCOMPARE(portal.bound.size(), 4);

        // Only the current session's activations count.
        portal.activate(first, QStringLiteral("zelto.captureOCR"));
        portal.activate(portal.sessions.last(), QStringLiteral("zelto.captureOCR"));
        QTRY_COMPARE(launch.dispatched, QList<ZeShortcut>{ZeShortcut::captureOCR});
        QTest::qWait(50);
        QCOMPARE(launch.dispatched.size(), 1);
    }

    void withoutAPortalTheRegistryIsInert() {
        const QDBusReply<QStringList> activatable =
            QDBusConnection::sessionBus().interface()->activatableServiceNames();
        if (activatable.value().contains(portalService)) {
            QSKIP("a real desktop portal can be started on this bus");
        }
        TestEnvironment environment;
        Launch launch;
        QTRY_COMPARE(launch.status(ZeShortcut::captureTranslate),
                     ShortcutRegistry::Status::unsupported);
    }
};

QTEST_MAIN(TestPortalShortcutBackend)
#include "tst_portalshortcutbackend.moc"
