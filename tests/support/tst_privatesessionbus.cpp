#include "support/PrivateSessionBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace {

// What a bus could start on demand, less the bus itself.
QStringList activatable(const QDBusConnection& bus) {
    QStringList names = bus.interface()->activatableServiceNames().value();
    names.removeAll(QStringLiteral("org.freedesktop.DBus"));
    return names;
}

} // namespace

// The test's own bus, made the session bus before the application exists.
class TestPrivateSessionBus : public QObject {
    Q_OBJECT

private slots:
    // A portal installed on the machine is never started: a call to its
    // name fails at once instead of activating it.
    void nothingIsActivated() {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.isConnected());
        QCOMPARE(activatable(bus), QStringList());
        const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.portal.Desktop"),
            QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"));
        QVERIFY(!bus.interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.portal.Desktop")));
    }

    // A fake and the code under test meet on one bus, and no other bus
    // sees the fake's name.
    void connectionsMeetOnTheirOwnBus() {
        PrivateSessionBus other;
        QVERIFY2(other.isRunning(), qPrintable(other.error()));
        QVERIFY(other.address() != QString::fromUtf8(qgetenv("DBUS_SESSION_BUS_ADDRESS")));
        QDBusConnection fake = other.connect(QStringLiteral("fake"));
        const QDBusConnection client = other.connect(QStringLiteral("client"));
        QVERIFY(fake.isConnected() && client.isConnected());
        QVERIFY(fake.baseService() != client.baseService());
        const QString name = QStringLiteral("org.zelto.Probe");
        QVERIFY(fake.registerService(name));
        QVERIFY(client.interface()->isServiceRegistered(name));
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(name));
    }

    // A bus that stops takes its daemon with it and gives the process its
    // earlier session bus address back.
    void stoppingRestoresTheAddress() {
        const QByteArray before = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        QString address;
        {
            PrivateSessionBus inner;
            QVERIFY2(inner.isRunning(), qPrintable(inner.error()));
            inner.becomeSessionBus();
            address = inner.address();
            QCOMPARE(QString::fromUtf8(qgetenv("DBUS_SESSION_BUS_ADDRESS")), address);
        }
        QCOMPARE(qgetenv("DBUS_SESSION_BUS_ADDRESS"), before);
        const QDBusConnection gone = QDBusConnection::connectToBus(address, QStringLiteral("gone"));
        QVERIFY(!gone.isConnected());
    }
};

ZELTO_PRIVATE_BUS_TEST_MAIN(TestPrivateSessionBus)
#include "tst_privatesessionbus.moc"
