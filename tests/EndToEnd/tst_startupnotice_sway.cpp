// What start-up says on a real Wayland desktop: the real zelto binary,
// native on a headless sway of the test's own, with the desktop portal
// given all, some or none of its backends, and a notification server that
// reports what it is asked to show.
#include "support/ChildProcess.h"
#include "support/SwaySession.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include <memory>

namespace {

bool holdsName(const SwaySession& session, const QString& name) {
    const SwaySession::Result answer = session.run(
        QStringLiteral("dbus-send"),
        {QStringLiteral("--session"), QStringLiteral("--print-reply"),
         QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
         QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:") + name});
    return answer.exitCode == 0 && answer.output.contains("boolean true");
}

} // namespace

class TestStartupNoticeOnSway : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        const QStringList missing = SwaySession::missingPrograms(SwaySession::Options());
        if (!missing.isEmpty()) {
            QSKIP(qPrintable(QStringLiteral("needs ") + missing.join(QStringLiteral(", "))));
        }
    }

    // xdg-desktop-portal 1.16 offers screenshots only when a backend also
    // answers its permission questions: the wlroots backend alone does not.
    // Qt on XWayland (here forced, its Wayland platform being installed) is
    // said too.
    void saysWhatTheDesktopLacks_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QStringList>("backends");
        QTest::addColumn<QString>("title"); // empty: nothing said
        QTest::addColumn<QString>("said");  // the body's start

        const QString noCapture = QStringLiteral("Zelto 无法截图识别");
        QTest::newRow("wlroots and GTK backends") << "wayland" << QStringList{"wlr", "gtk"} << ""
                                                  << "";
        QTest::newRow("wlroots backend alone")
            << "wayland" << QStringList{"wlr"} << noCapture << "桌面门户没有提供截图功能";
        QTest::newRow("no portal") << "wayland" << QStringList() << noCapture << "没有找到桌面门户";
        QTest::newRow("XWayland") << "xcb" << QStringList{"wlr", "gtk"}
                                  << "Zelto 正通过 XWayland 运行"
                                  << "Qt 被设为使用 xcb 平台";
    }

    void saysWhatTheDesktopLacks() {
        QFETCH(QString, platform);
        QFETCH(QStringList, backends);
        QFETCH(QString, title);
        QFETCH(QString, said);

        SwaySession::Options options;
        options.portalBackends = backends;
        options.xwayland = platform == QLatin1String("xcb");
        if (!SwaySession::missingPrograms(options).isEmpty()) {
            QSKIP(qPrintable(QStringLiteral("needs ") +
                             SwaySession::missingPrograms(options).join(QStringLiteral(", "))));
        }
        SwaySession session(options);
        QVERIFY2(session.isReady(), qPrintable(session.error()));

        QProcess notifications;
        session.start(notifications,
                      session.reachable(QStringLiteral(ZELTO_NOTIFICATIONS_HELPER_PATH)), {});
        QByteArray shown;
        QTRY_VERIFY_WITH_TIMEOUT(
            (shown += notifications.readAllStandardOutput()).contains("ready\n"), 10000);
        shown.clear();

        const QString config = session.home() + QStringLiteral("/.config/Zelto");
        QVERIFY(QDir().mkpath(config));
        {
            QSettings preferences(config + QStringLiteral("/Zelto.conf"), QSettings::IniFormat);
            preferences.setValue(QStringLiteral("zelto.didDismissWelcome"), true);
        }
        QVERIFY(session.giveToUser(session.home() + QStringLiteral("/.config")));

        QProcess zelto;
        zelto.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment qtPlatform;
        qtPlatform.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        session.start(zelto, session.reachable(QStringLiteral(ZELTO_BINARY_PATH)), {}, qtPlatform);
        QVERIFY(zelto.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(holdsName(session, QStringLiteral("org.zelto.Zelto")), 60000);

        if (title.isEmpty()) {
            // The portal answers within a moment once it runs.
            QTest::qWait(3000);
            shown += notifications.readAllStandardOutput();
            QVERIFY2(shown.isEmpty(), shown.constData());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(
                (shown += notifications.readAllStandardOutput()).contains('\n'), 30000);
            const QList<QByteArray> lines = shown.trimmed().split('\n');
            QCOMPARE(lines.size(), 1);
            const QJsonObject notice = QJsonDocument::fromJson(lines.first()).object();
            QCOMPARE(notice.value(QStringLiteral("summary")).toString(), title);
            const QString body = notice.value(QStringLiteral("body")).toString();
            QVERIFY2(body.startsWith(said), qPrintable(body));
        }
        stopChild(zelto);
        stopChild(notifications);
    }
};

QTEST_MAIN(TestStartupNoticeOnSway)

#include "tst_startupnotice_sway.moc"
