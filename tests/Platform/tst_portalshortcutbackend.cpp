#include "Core/Hotkey/HotkeyManager.h"
#include "Features/CommandPalette/CommandItem.h"
#include "Features/MenuBar/StatusBarController.h"
#include "Platform/GlobalShortcuts/GlobalShortcutBackend.h"
#include "Platform/GlobalShortcuts/ShortcutRecorder.h"
#include "Platform/GlobalShortcuts/ShortcutRegistry.h"
#include "support/PrivateSessionBus.h"
#include "support/TestEnvironment.h"
#include "support/WorkflowHarness.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QMenu>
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

// How a desktop's portal treats the shortcuts it is given.
enum class Desktop {
    // Plasma 5.27: binds what CreateSession lists and answers with them;
    // its BindShortcuts binds nothing and answers an empty list. It keeps
    // the shortcuts in a group named after the session token.
    plasma,
    // The portal as documented: CreateSession binds nothing, BindShortcuts
    // binds what it is asked for.
    bindsOnRequest,
    // A portal without a backend that offers GlobalShortcuts.
    withoutGlobalShortcuts,
    // No portal on the bus at all.
    none,
};

// The desktop portal's GlobalShortcuts on a connection of its own to the
// test's private bus: sessions, bindings (all accepted but the refused
// ids) and activations on demand.
class FakePortal final : public QDBusVirtualObject {
public:
    explicit FakePortal(Desktop desktop)
        : m_desktop(desktop)
        , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                              QStringLiteral("fake-portal"))) {
        qDBusRegisterMetaType<Entry>();
        qDBusRegisterMetaType<QList<Entry>>();
        if (desktop != Desktop::none) {
            m_registered = m_bus.registerService(portalService) &&
                           m_bus.registerVirtualObject(portalPath, this, QDBusConnection::SubPath);
        }
    }

    ~FakePortal() override {
        m_bus.unregisterObject(portalPath);
        m_bus.unregisterService(portalService);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    }

    bool isReady() const { return m_desktop == Desktop::none || m_registered; }

    QString introspect(const QString&) const override { return QString(); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QVariantList arguments = message.arguments();
        if (message.interface() == shortcutsInterface &&
            m_desktop == Desktop::withoutGlobalShortcuts) {
            connection.send(message.createErrorReply(
                QDBusError::UnknownInterface,
                QStringLiteral("No such interface “%1”").arg(shortcutsInterface)));
            return true;
        }
        if (message.interface() == shortcutsInterface &&
            message.member() == QLatin1String("CreateSession")) {
            const QVariantMap options = qdbus_cast<QVariantMap>(arguments.value(0));
            const QString token = options.value(QStringLiteral("session_handle_token")).toString();
            const QString session =
                portalPath +
                QStringLiteral("/session/%1/%2").arg(senderPart(message.service()), token);
            sessions << session;
            const QList<Entry> listed =
                qdbus_cast<QList<Entry>>(options.value(QStringLiteral("shortcuts")));
            for (const Entry& entry : listed) {
                createListed.insert(entry.id, entry.properties);
            }
            QVariantMap results{{QStringLiteral("session_handle"), session}};
            if (m_desktop == Desktop::plasma) {
                QSet<QString>& group = groups[token];
                group.clear();
                const QList<Entry> accepted = accept(listed);
                for (const Entry& entry : accepted) {
                    group.insert(entry.id);
                }
                results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(accepted));
            }
            respond(message, connection, options, responseCode, results);
            return true;
        }
        if (message.interface() == shortcutsInterface &&
            message.member() == QLatin1String("BindShortcuts")) {
            const QList<Entry> asked = qdbus_cast<QList<Entry>>(arguments.value(1));
            const QVariantMap options = qdbus_cast<QVariantMap>(arguments.value(3));
            QStringList ids;
            for (const Entry& entry : asked) {
                ids << entry.id;
            }
            bindRequests << ids;
            const QList<Entry> accepted =
                m_desktop == Desktop::plasma ? QList<Entry>() : accept(asked);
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
    QStringList closed;
    // What CreateSession listed, by id, with the properties it gave.
    QHash<QString, QVariantMap> createListed;
    // The ids of each BindShortcuts call.
    QList<QStringList> bindRequests;
    // Plasma's groups, by session token.
    QHash<QString, QSet<QString>> groups;
    QSet<QString> refused;
    uint responseCode = 0;

private:
    QList<Entry> accept(const QList<Entry>& asked) const {
        QList<Entry> accepted;
        for (const Entry& entry : asked) {
            if (!refused.contains(entry.id)) {
                accepted << Entry{entry.id,
                                  {{QStringLiteral("description"),
                                    entry.properties.value(QStringLiteral("description"))}}};
            }
        }
        return accepted;
    }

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

    Desktop m_desktop;
    QDBusConnection m_bus;
    bool m_registered = false;
};

const KeyboardShortcut ctrlAltK(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);

// One launch of the application: a connection of its own (a process of its
// own to the portal), the registry over the portal and the thirteen
// handlers.
struct Launch {
    QString connectionName;
    ShortcutRegistry registry;
    QList<ZeShortcut> dispatched;

    Launch() {
        static int launches = 0;
        connectionName = QStringLiteral("launch-%1").arg(++launches);
        registry.setBackend(makePortalShortcutBackend(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)));
        HotkeyManager::bindAll(registry, [this](ZeShortcut shortcut) { dispatched << shortcut; });
    }

    ~Launch() {
        registry.setBackend(nullptr);
        QDBusConnection::disconnectFromBus(connectionName);
    }

    ShortcutRegistry::Status status(ZeShortcut shortcut) {
        return registry.status(ZeShortcuts::name(shortcut));
    }

    // Once the desktop has answered for the three defaults.
    bool answered() {
        for (const ZeShortcut shortcut :
             {ZeShortcut::captureTranslate, ZeShortcut::askWhatIsThis, ZeShortcut::directAskAI}) {
            if (status(shortcut) == ShortcutRegistry::Status::inactive) {
                return false;
            }
        }
        return true;
    }
};

QString statusText(ShortcutRegistry::Status status) {
    switch (status) {
    case ShortcutRegistry::Status::inactive:
        return QStringLiteral("inactive");
    case ShortcutRegistry::Status::active:
        return QStringLiteral("active");
    case ShortcutRegistry::Status::taken:
        return QStringLiteral("taken");
    case ShortcutRegistry::Status::notBound:
        return QStringLiteral("not bound");
    case ShortcutRegistry::Status::unsupported:
        break;
    }
    return QStringLiteral("unsupported");
}

// The tray menu's rows that show a combination, as "title<TAB>keys".
QStringList menuCombinations(QMenu& menu) {
    QStringList rows;
    for (QAction* action : menu.actions()) {
        if (action->menu()) {
            rows << menuCombinations(*action->menu());
        } else if (action->text().contains(QLatin1Char('\t')) &&
                   !action->text().startsWith(QStringLiteral("设置")) &&
                   !action->text().startsWith(QStringLiteral("退出"))) {
            rows << action->text();
        }
    }
    return rows;
}

} // namespace

Q_DECLARE_METATYPE(Desktop)
Q_DECLARE_METATYPE(GlobalShortcutLayer)

class TestPortalShortcutBackend : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        WorkflowHarness::sharedHistory();
    }

    // Under XWayland the compositor gives an X client's grabs the keys only
    // while one of its windows has the focus: a Wayland session asks the
    // portal, whatever Qt runs on.
    void layerBySession_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("waylandSession");
        QTest::addColumn<GlobalShortcutLayer>("layer");
        QTest::newRow("X11") << "xcb" << false << GlobalShortcutLayer::x11;
        QTest::newRow("XWayland") << "xcb" << true << GlobalShortcutLayer::portal;
        QTest::newRow("Wayland") << "wayland" << true << GlobalShortcutLayer::portal;
        QTest::newRow("Wayland, EGL") << "wayland-egl" << true << GlobalShortcutLayer::portal;
        QTest::newRow("no desktop") << "offscreen" << false << GlobalShortcutLayer::inert;
    }

    void layerBySession() {
        QFETCH(QString, platform);
        QFETCH(bool, waylandSession);
        QFETCH(GlobalShortcutLayer, layer);
        QCOMPARE(globalShortcutLayer(platform, waylandSession), layer);
    }

    // What each desktop makes of the three default shortcuts: what the
    // registry reports, and the combinations the tray menu and the palette
    // show (only those that work there).
    void whatTheDesktopBinds_data() {
        QTest::addColumn<Desktop>("desktop");
        QTest::addColumn<QStringList>("refused");
        QTest::addColumn<uint>("responseCode");
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QStringList>("shown");

        const QStringList allActive{"active", "active", "active"};
        const QStringList allShown{"截图翻译\tShift+Super+T", "截图问 AI\tShift+Super+S",
                                   "AskFlow\tShift+Super+W"};
        QTest::newRow("Plasma 5.27: what CreateSession lists")
            << Desktop::plasma << QStringList{} << 0u << allActive << allShown;
        QTest::newRow("Plasma leaving one out")
            << Desktop::plasma << QStringList{"zelto.directAskAI"} << 0u
            << QStringList{"active", "active", "not bound"} << allShown.mid(0, 2);
        QTest::newRow("a portal that binds on request")
            << Desktop::bindsOnRequest << QStringList{} << 0u << allActive << allShown;
        QTest::newRow("it binds fewer than asked")
            << Desktop::bindsOnRequest << QStringList{"zelto.askWhatIsThis"} << 0u
            << QStringList{"active", "not bound", "active"}
            << QStringList{allShown.at(0), allShown.at(2)};
        QTest::newRow("it binds nothing")
            << Desktop::bindsOnRequest
            << QStringList{"zelto.captureTranslate", "zelto.askWhatIsThis", "zelto.directAskAI"}
            << 0u << QStringList{"not bound", "not bound", "not bound"} << QStringList{};
        QTest::newRow("its dialog was cancelled")
            << Desktop::bindsOnRequest << QStringList{} << 1u
            << QStringList{"not bound", "not bound", "not bound"} << QStringList{};
        QTest::newRow("it failed")
            << Desktop::bindsOnRequest << QStringList{} << 2u
            << QStringList{"not bound", "not bound", "not bound"} << QStringList{};
        QTest::newRow("a portal without GlobalShortcuts")
            << Desktop::withoutGlobalShortcuts << QStringList{} << 0u
            << QStringList{"unsupported", "unsupported", "unsupported"} << QStringList{};
        QTest::newRow("no portal")
            << Desktop::none << QStringList{} << 0u
            << QStringList{"unsupported", "unsupported", "unsupported"} << QStringList{};
    }

    void whatTheDesktopBinds() {
        QFETCH(Desktop, desktop);
        QFETCH(QStringList, refused);
        QFETCH(uint, responseCode);
        QFETCH(QStringList, statuses);
        QFETCH(QStringList, shown);
        WorkflowHarness harness;
        FakePortal portal(desktop);
        QVERIFY(portal.isReady());
        portal.refused = QSet<QString>(refused.cbegin(), refused.cend());
        portal.responseCode = responseCode;
        Launch launch;
        // Built before the desktop answers, as at start-up: the menu follows
        // the answer.
        StatusBarController tray(*harness.state, launch.registry);
        QTRY_VERIFY(launch.answered());

        const QList<ZeShortcut> defaults{ZeShortcut::captureTranslate, ZeShortcut::askWhatIsThis,
                                         ZeShortcut::directAskAI};
        QStringList reported;
        for (const ZeShortcut shortcut : defaults) {
            reported << statusText(launch.status(shortcut));
        }
        QCOMPARE(reported, statuses);
        // The ten without a shortcut are asked for nothing.
        QCOMPARE(launch.status(ZeShortcut::captureOCR),
                 desktop == Desktop::withoutGlobalShortcuts || desktop == Desktop::none
                     ? ShortcutRegistry::Status::unsupported
                     : ShortcutRegistry::Status::inactive);

        QTRY_COMPARE(menuCombinations(*tray.menu()), shown);
        QStringList palette;
        for (const CommandItem& item : CommandItem::defaultItems(*harness.state, launch.registry)) {
            if (item.shortcutDisplay) {
                palette << item.title + QLatin1Char('\t') + *item.shortcutDisplay;
            }
        }
        QCOMPARE(palette, shown);

        // The recorder says what the desktop did, never that another
        // program holds the keys.
        const int bound = int(statuses.count(QStringLiteral("active")));
        for (int index = 0; index < defaults.size(); ++index) {
            ShortcutRecorder recorder(ZeShortcuts::name(defaults.at(index)), launch.registry);
            QString expected;
            if (statuses.at(index) == QLatin1String("not bound")) {
                expected = ShortcutRecorder::notBoundMessage(3, bound);
            } else if (statuses.at(index) == QLatin1String("unsupported")) {
                expected = ShortcutRecorder::unsupportedMessage();
            }
            QCOMPARE(recorder.statusMessage(), expected);
        }
    }

    // Plasma binds only what CreateSession lists: the whole set goes there,
    // and nothing is asked again of its BindShortcuts. Elsewhere only what
    // the session did not bind is asked for.
    void createSessionCarriesTheWholeSet_data() {
        QTest::addColumn<Desktop>("desktop");
        QTest::addColumn<QList<QStringList>>("bindRequests");
        QTest::newRow("Plasma") << Desktop::plasma << QList<QStringList>{};
        QTest::newRow("a portal that binds on request")
            << Desktop::bindsOnRequest
            << QList<QStringList>{
                   {"zelto.askWhatIsThis", "zelto.captureTranslate", "zelto.directAskAI"}};
    }

    void createSessionCarriesTheWholeSet() {
        QFETCH(Desktop, desktop);
        QFETCH(QList<QStringList>, bindRequests);
        TestEnvironment environment;
        FakePortal portal(desktop);
        QVERIFY(portal.isReady());
        Launch launch;
        QTRY_VERIFY(launch.answered());
        // One session for the thirteen handlers, not one each.
        QTest::qWait(100);
        QCOMPARE(portal.sessions.size(), 1);

        QStringList listed = portal.createListed.keys();
        listed.sort();
        QCOMPARE(listed, (QStringList{"zelto.askWhatIsThis", "zelto.captureTranslate",
                                      "zelto.directAskAI"}));
        const QVariantMap translate =
            portal.createListed.value(QStringLiteral("zelto.captureTranslate"));
        QCOMPARE(translate.value(QStringLiteral("preferred_trigger")).toString(),
                 QStringLiteral("SHIFT+LOGO+t"));
        QCOMPARE(translate.value(QStringLiteral("description")).toString(),
                 QStringLiteral("zelto.captureTranslate"));
        QList<QStringList> requests = portal.bindRequests;
        for (QStringList& ids : requests) {
            ids.sort();
        }
        QCOMPARE(requests, bindRequests);

        portal.activate(portal.sessions.first(), QStringLiteral("zelto.captureTranslate"));
        QTRY_COMPARE(launch.dispatched, QList<ZeShortcut>{ZeShortcut::captureTranslate});
    }

    // A change, and a later launch, reopen the session under the same token
    // with the same ids: the desktop keeps one group, which holds the set
    // as it is now.
    void oneGroupAcrossChangesAndLaunches() {
        TestEnvironment environment;
        FakePortal portal(Desktop::plasma);
        QVERIFY(portal.isReady());
        {
            Launch first;
            QTRY_VERIFY(first.answered());
            first.registry.setShortcut(ctrlAltK, ShortcutNames::captureOCR());
            QTRY_COMPARE(first.status(ZeShortcut::captureOCR), ShortcutRegistry::Status::active);
            QCOMPARE(portal.sessions.size(), 2);
            // The earlier session is closed before the new one opens.
            QCOMPARE(portal.closed, QStringList{portal.sessions.first()});
            QCOMPARE(portal.sessions.at(1), portal.sessions.at(0));
            QCOMPARE(portal.createListed.value(QStringLiteral("zelto.captureOCR"))
                         .value(QStringLiteral("preferred_trigger"))
                         .toString(),
                     QStringLiteral("CTRL+ALT+k"));
        }
        Launch second;
        QTRY_VERIFY(second.answered());
        QCOMPARE(second.status(ZeShortcut::captureOCR), ShortcutRegistry::Status::active);
        QCOMPARE(portal.groups.size(), 1);
        QStringList group = portal.groups.cbegin().value().values();
        group.sort();
        QCOMPARE(group, (QStringList{"zelto.askWhatIsThis", "zelto.captureOCR",
                                     "zelto.captureTranslate", "zelto.directAskAI"}));

        // Another process's session is not ours.
        portal.activate(portal.sessions.first(), QStringLiteral("zelto.captureOCR"));
        portal.activate(portal.sessions.last(), QStringLiteral("zelto.directAskAI"));
        QTRY_COMPARE(second.dispatched, QList<ZeShortcut>{ZeShortcut::directAskAI});
    }

    // The portal may start after Zelto, or end and start again (a crash,
    // an update), and its sessions end with it: the shortcuts are bound
    // on the new one, once, and its presses reach the handlers.
    void portalThatStartsLaterBinds_data() {
        QTest::addColumn<bool>("restart");
        QTest::newRow("started after Zelto") << false;
        QTest::newRow("restarted") << true;
    }
    void portalThatStartsLaterBinds() {
        QFETCH(bool, restart);
        TestEnvironment environment;
        std::unique_ptr<FakePortal> portal;
        if (restart) {
            portal = std::make_unique<FakePortal>(Desktop::plasma);
            QVERIFY(portal->isReady());
        }
        Launch launch;
        if (restart) {
            QTRY_VERIFY(launch.answered());
            QCOMPARE(launch.status(ZeShortcut::captureTranslate), ShortcutRegistry::Status::active);
            portal.reset();
            QTRY_COMPARE(launch.status(ZeShortcut::captureTranslate),
                         ShortcutRegistry::Status::inactive);
        } else {
            QTRY_VERIFY(!launch.registry.isAvailable());
        }

        portal = std::make_unique<FakePortal>(Desktop::plasma);
        QVERIFY(portal->isReady());
        QTRY_COMPARE(launch.status(ZeShortcut::captureTranslate), ShortcutRegistry::Status::active);
        QCOMPARE(portal->sessions.size(), 1);
        portal->activate(portal->sessions.first(), QStringLiteral("zelto.captureTranslate"));
        QTRY_COMPARE(launch.dispatched, QList<ZeShortcut>{ZeShortcut::captureTranslate});
        QCOMPARE(portal->sessions.size(), 1);
    }
};

ZELTO_PRIVATE_BUS_TEST_MAIN(TestPortalShortcutBackend)
#include "tst_portalshortcutbackend.moc"
