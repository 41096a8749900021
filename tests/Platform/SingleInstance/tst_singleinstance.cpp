#include "Core/Hotkey/HotkeyManager.h"
#include "Platform/GlobalShortcuts/ShortcutRegistry.h"
#include "Platform/SingleInstance/SingleInstance.h"
#include "support/FakeShortcutBackend.h"
#include "support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(ZeShortcut)

namespace {

// Runs on the private session bus that scripts/test-env.sh starts, which
// other tests share (the end-to-end test runs the real app): so under a name
// of its own. A second bus connection stands for a second launch.
const QString testName = QStringLiteral("org.zelto.Zelto.SingleInstanceTest");

// A second launch on a connection of its own.
class SecondLaunch {
public:
    SecondLaunch()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                              QStringLiteral("second-launch"))) {}
    ~SecondLaunch() { QDBusConnection::disconnectFromBus(QStringLiteral("second-launch")); }

    SingleInstance::Claim claim(const QString& action = QString()) {
        SingleInstance second(m_bus, testName);
        const SingleInstance::Claim claim = second.claim(action);
        error = second.handOverError();
        return claim;
    }

    QString error;

private:
    QDBusConnection m_bus;
};

// An application that holds the name but has no Run (an older Zelto).
class OlderInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.zelto.Zelto.Application")

public slots:
    Q_SCRIPTABLE void Reopen() {}
};

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(QDBusConnection::sessionBus().isConnected()); }

    void secondLaunchReopensTheFirstAndStepsAside() {
        SingleInstance first(QDBusConnection::sessionBus(), testName);
        QSignalSpy reopened(&first, &SingleInstance::reopenRequested);
        QSignalSpy ran(&first, &SingleInstance::runRequested);
        QCOMPARE(first.claim(), SingleInstance::Claim::claimed);

        SecondLaunch second;
        QCOMPARE(second.claim(), SingleInstance::Claim::handedOver);
        QTRY_COMPARE(reopened.count(), 1);
        QCOMPARE(ran.count(), 0);
        QDBusConnection::sessionBus().unregisterService(testName);
    }

    // `zelto --run NAME` reaches the running instance, which runs what the
    // shortcut's key-down runs: the same handler, so the same workflow.
    void runReachesTheShortcutsWorkflow_data() {
        QTest::addColumn<ZeShortcut>("shortcut");
        for (const ZeShortcut shortcut : ZeShortcuts::allCases()) {
            QTest::newRow(qPrintable(ZeShortcuts::caseName(shortcut))) << shortcut;
        }
    }

    void runReachesTheShortcutsWorkflow() {
        QFETCH(ZeShortcut, shortcut);
        TestEnvironment environment;
        ShortcutRegistry registry;
        registry.setBackend(std::make_shared<FakeShortcutBackend>());
        QList<ZeShortcut> dispatched;
        HotkeyManager::bindAll(registry, [&dispatched](ZeShortcut ran) { dispatched << ran; });

        SingleInstance first(QDBusConnection::sessionBus(), testName);
        QCOMPARE(first.claim(), SingleInstance::Claim::claimed);
        QObject::connect(&first, &SingleInstance::runRequested, &registry,
                         [&registry](const QString& action) {
                             HotkeyManager::run(registry, *ZeShortcuts::fromCaseName(action));
                         });
        SecondLaunch second;
        QCOMPARE(second.claim(ZeShortcuts::caseName(shortcut)), SingleInstance::Claim::handedOver);
        QTRY_COMPARE(dispatched, QList<ZeShortcut>{shortcut});

        // While the tray menu is open the shortcuts rest, and so does this.
        registry.disable(ZeShortcuts::allNames());
        QCOMPARE(second.claim(ZeShortcuts::caseName(shortcut)), SingleInstance::Claim::handedOver);
        QTest::qWait(50);
        QCOMPARE(dispatched.size(), 1);
        QDBusConnection::sessionBus().unregisterService(testName);
    }

    void runningInstanceThatCannotRunTheAction() {
        OlderInstance older;
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.registerService(testName));
        QVERIFY(bus.registerObject(SingleInstance::objectPath(), &older,
                                   QDBusConnection::ExportScriptableSlots));
        SecondLaunch second;
        QCOMPARE(second.claim(QStringLiteral("captureTranslate")),
                 SingleInstance::Claim::notHandedOver);
        QVERIFY(!second.error.isEmpty());
        // A plain second launch still only asks it to reopen.
        QCOMPARE(second.claim(), SingleInstance::Claim::handedOver);
        bus.unregisterObject(SingleInstance::objectPath());
        bus.unregisterService(testName);
    }

    void noBusMeansNoEnforcement() {
        SingleInstance alone(QDBusConnection(QStringLiteral("never-connected")), testName);
        QCOMPARE(alone.claim(QStringLiteral("captureTranslate")), SingleInstance::Claim::claimed);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
