#include "Platform/SingleInstance/SingleInstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QTest>

// Runs on the private session bus that scripts/test-env.sh starts, which
// other tests share (the end-to-end test runs the real app): so under a name
// of its own. A second bus connection stands for a second launch.
const QString testName = QStringLiteral("org.zelto.Zelto.SingleInstanceTest");
class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void secondLaunchReopensTheFirstAndStepsAside() {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        SingleInstance first(QDBusConnection::sessionBus(), testName);
        QSignalSpy reopened(&first, &SingleInstance::reopenRequested);
        QVERIFY(first.claim());

        const QDBusConnection other = QDBusConnection::connectToBus(
            QDBusConnection::SessionBus, QStringLiteral("second-launch"));
        QVERIFY(other.isConnected());
        {
            SingleInstance second(other, testName);
            QVERIFY(!second.claim());
        }
        QTRY_COMPARE(reopened.count(), 1);
        QDBusConnection::disconnectFromBus(QStringLiteral("second-launch"));
    }

    void noBusMeansNoEnforcement() {
        SingleInstance alone(QDBusConnection(QStringLiteral("never-connected")), testName);
        QVERIFY(alone.claim());
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
