#include "Platform/Appearance/DesktopAppearance.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

using SettingsTable = QMap<QString, QVariantMap>;
Q_DECLARE_METATYPE(SettingsTable)

namespace {

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// The settings half of a desktop portal, serving a table of values.
class FakePortalSettings : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    SettingsTable table;
    int reads = 0;

    void change(const QString& group, const QString& key, const QVariant& value) {
        table[group][key] = value;
        QDBusMessage signal = QDBusMessage::createSignal(
            portalPath, QStringLiteral("org.freedesktop.portal.Settings"),
            QStringLiteral("SettingChanged"));
        signal << group << key << QVariant::fromValue(QDBusVariant(value));
        QDBusConnection::sessionBus().send(signal);
    }

public slots:
    SettingsTable ReadAll(const QStringList& groups) {
        ++reads;
        SettingsTable answer;
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            if (groups.contains(it.key())) {
                answer.insert(it.key(), it.value());
            }
        }
        return answer;
    }
};

} // namespace

class TestDesktopAppearance : public QObject {
    Q_OBJECT

private:
    QString m_service;
    FakePortalSettings* m_portal = nullptr;

    QDBusConnection bus() const { return QDBusConnection::sessionBus(); }

private slots:
    void initTestCase() {
        if (!bus().isConnected()) {
            QSKIP("needs a session bus (run under scripts/test-env.sh)");
        }
        qDBusRegisterMetaType<SettingsTable>();
        // A name of this process's own, so parallel tests never meet.
        m_service =
            QStringLiteral("org.zelto.test.Portal%1").arg(QCoreApplication::applicationPid());
        QVERIFY(bus().registerService(m_service));
    }

    void init() {
        m_portal = new FakePortalSettings;
        QVERIFY(bus().registerObject(portalPath, m_portal, QDBusConnection::ExportAllSlots));
    }

    void cleanup() {
        bus().unregisterObject(portalPath);
        delete m_portal;
        m_portal = nullptr;
    }

    void readsTheDesktopsSettings_data() {
        QTest::addColumn<SettingsTable>("table");
        QTest::addColumn<int>("scheme");
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("reduceTransparency");
        const QString appearance = QStringLiteral("org.freedesktop.appearance");
        const QString gnome = QStringLiteral("org.gnome.desktop.interface");
        const QString kde = QStringLiteral("org.kde.kdeglobals.KDE");
        const int none = int(SystemColorScheme::noPreference);
        QTest::newRow("nothing set") << SettingsTable{} << none << false << false;
        QTest::newRow("prefers dark")
            << SettingsTable{{appearance, {{QStringLiteral("color-scheme"), uint(1)}}}}
            << int(SystemColorScheme::dark) << false << false;
        QTest::newRow("prefers light")
            << SettingsTable{{appearance, {{QStringLiteral("color-scheme"), uint(2)}}}}
            << int(SystemColorScheme::light) << false << false;
        QTest::newRow("no preference")
            << SettingsTable{{appearance, {{QStringLiteral("color-scheme"), uint(0)}}}} << none
            << false << false;
        QTest::newRow("unknown value")
            << SettingsTable{{appearance, {{QStringLiteral("color-scheme"), uint(7)}}}} << none
            << false << false;
        QTest::newRow("malformed value")
            << SettingsTable{{appearance,
                              {{QStringLiteral("color-scheme"), QStringLiteral("dark")}}}}
            << none << false << false;
        QTest::newRow("reduced motion, high contrast")
            << SettingsTable{{appearance,
                              {{QStringLiteral("reduced-motion"), uint(1)},
                               {QStringLiteral("contrast"), uint(1)}}}}
            << none << true << true;
        QTest::newRow("GNOME without animations")
            << SettingsTable{{gnome, {{QStringLiteral("enable-animations"), false}}}} << none
            << true << false;
        QTest::newRow("GNOME with animations")
            << SettingsTable{{gnome, {{QStringLiteral("enable-animations"), true}}}} << none
            << false << false;
        QTest::newRow("the portal's own key wins over GNOME's")
            << SettingsTable{{appearance, {{QStringLiteral("reduced-motion"), uint(0)}}},
                             {gnome, {{QStringLiteral("enable-animations"), false}}}}
            << none << false << false;
        QTest::newRow("KDE animations off")
            << SettingsTable{{kde,
                              {{QStringLiteral("AnimationDurationFactor"), QStringLiteral("0")}}}}
            << none << true << false;
        QTest::newRow("KDE animations slower")
            << SettingsTable{{kde, {{QStringLiteral("AnimationDurationFactor"), 2.0}}}} << none
            << false << false;
    }

    void readsTheDesktopsSettings() {
        QFETCH(SettingsTable, table);
        QFETCH(int, scheme);
        QFETCH(bool, reduceMotion);
        QFETCH(bool, reduceTransparency);
        m_portal->table = table;
        DesktopAppearance appearance(bus(), m_service);
        // Until the portal answers it reads as light / off.
        QCOMPARE(appearance.colorScheme(), SystemColorScheme::noPreference);
        QSignalSpy changed(&appearance, &SystemAppearance::changed);
        QTRY_VERIFY_WITH_TIMEOUT(appearance.hasReadSettings(), 20000);
        QCOMPARE(m_portal->reads, 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(int(appearance.colorScheme()), scheme);
        QCOMPARE(appearance.reduceMotion(), reduceMotion);
        QCOMPARE(appearance.reduceTransparency(), reduceTransparency);
    }

    void followsChanges() {
        DesktopAppearance appearance(bus(), m_service);
        QTRY_VERIFY_WITH_TIMEOUT(appearance.hasReadSettings(), 20000);
        QSignalSpy changed(&appearance, &SystemAppearance::changed);

        m_portal->change(QStringLiteral("org.freedesktop.appearance"),
                         QStringLiteral("color-scheme"), uint(1));
        QTRY_COMPARE_WITH_TIMEOUT(appearance.colorScheme(), SystemColorScheme::dark, 20000);
        QCOMPARE(changed.count(), 1);

        m_portal->change(QStringLiteral("org.freedesktop.appearance"),
                         QStringLiteral("reduced-motion"), uint(1));
        QTRY_VERIFY_WITH_TIMEOUT(appearance.reduceMotion(), 20000);

        // A setting it does not follow announces nothing.
        m_portal->change(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("font-name"),
                         QStringLiteral("Sans 11"));
        m_portal->change(QStringLiteral("org.freedesktop.appearance"),
                         QStringLiteral("color-scheme"), uint(2));
        QTRY_COMPARE_WITH_TIMEOUT(appearance.colorScheme(), SystemColorScheme::light, 20000);
        QCOMPARE(changed.count(), 3);
    }

    void withoutAPortalEverythingReadsTheDefaults() {
        DesktopAppearance appearance(bus(), m_service + QStringLiteral(".Missing"));
        QTRY_VERIFY_WITH_TIMEOUT(appearance.hasReadSettings(), 30000);
        QCOMPARE(appearance.colorScheme(), SystemColorScheme::noPreference);
        QVERIFY(!appearance.reduceMotion());
        QVERIFY(!appearance.reduceTransparency());
        // Offscreen there is no X11 display, so no compositor either.
        QVERIFY(!appearance.hasCompositor());
        QVERIFY(!appearance.canBlurBehindWindows());
    }
};

QTEST_MAIN(TestDesktopAppearance)
#include "tst_desktopappearance.moc"
