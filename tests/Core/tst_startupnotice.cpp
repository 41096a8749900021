#include "Core/StartupNotice.h"

#include "support/FakeNotifier.h"
#include "support/PrivateSessionBus.h"
#include "support/TaskRunner.h"
#include "support/ToastProbe.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using PlatformLayers::PortalScreenshots;

Q_DECLARE_METATYPE(PortalScreenshots)

namespace {

// The desktop portal's object as xdg-desktop-portal (GDBus) shows it: the
// Screenshot interface's version, or GDBus's answer for an interface the
// object lacks, or no answer at all.
class FakePortal final : public QDBusVirtualObject {
public:
    enum class Mode { offers, lacksScreenshot, silent };

    explicit FakePortal(Mode mode)
        : m_mode(mode) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("Get")) {
            return false;
        }
        ++asked;
        const QString interface = message.arguments().value(0).toString();
        if (m_mode == Mode::silent) {
            return true;
        }
        if (m_mode == Mode::offers &&
            interface == QLatin1String("org.freedesktop.portal.Screenshot")) {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(2)))));
        } else {
            connection.send(message.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                QStringLiteral("No such interface \u201c%1\u201d").arg(interface)));
        }
        return true;
    }

    int asked = 0;

private:
    Mode m_mode;
};

// Stands for a notification server: only its name on the bus counts.
class NotificationServer : public QObject {
    Q_OBJECT
};

} // namespace

Q_DECLARE_METATYPE(FakePortal::Mode)
Q_DECLARE_METATYPE(std::optional<FakePortal::Mode>)

class TestStartupNotice : public QObject {
    Q_OBJECT

private slots:
    // Only Qt on XWayland in a Wayland session is a problem of the
    // platform; what to do about it depends on why it happened.
    void platformProblem_data() {
        QTest::addColumn<QString>("qtPlatform");
        QTest::addColumn<bool>("waylandSession");
        QTest::addColumn<bool>("pluginInstalled");
        QTest::addColumn<QString>("advice"); // empty: no problem

        QTest::newRow("X11 session") << "xcb" << false << false << "";
        QTest::newRow("native Wayland") << "wayland" << true << true << "";
        QTest::newRow("offscreen in a Wayland session") << "offscreen" << true << false << "";
        QTest::newRow("XWayland, plugin missing") << "xcb" << true << false << "安装 qt6-wayland";
        QTest::newRow("XWayland, platform forced") << "xcb" << true << true << "QT_QPA_PLATFORM";
    }

    void platformProblem() {
        QFETCH(QString, qtPlatform);
        QFETCH(bool, waylandSession);
        QFETCH(bool, pluginInstalled);
        QFETCH(QString, advice);

        const std::optional<StartupNotice::Problem> problem =
            StartupNotice::platformProblem({qtPlatform, waylandSession}, pluginInstalled);
        QCOMPARE(problem.has_value(), !advice.isEmpty());
        if (problem) {
            QCOMPARE(problem->title, QStringLiteral("Zelto 正通过 XWayland 运行"));
            QVERIFY2(problem->body.contains(advice), qPrintable(problem->body));
            QVERIFY(problem->body.contains(QStringLiteral("没有作为 Wayland 程序运行")));
        }
    }

    // Each answer names what is missing; the packages are named for the
    // desktops that need them.
    void portalProblem_data() {
        QTest::addColumn<PortalScreenshots>("answer");
        QTest::addColumn<QString>("cause"); // empty: no problem

        QTest::newRow("offered") << PortalScreenshots::offered << "";
        QTest::newRow("no clear answer") << PortalScreenshots::unknown << "";
        QTest::newRow("no portal") << PortalScreenshots::noPortal << "没有找到桌面门户";
        QTest::newRow("no backend") << PortalScreenshots::notOffered << "桌面门户没有提供截图功能";
    }

    void portalProblem() {
        QFETCH(PortalScreenshots, answer);
        QFETCH(QString, cause);

        const std::optional<StartupNotice::Problem> problem = StartupNotice::portalProblem(answer);
        QCOMPARE(problem.has_value(), !cause.isEmpty());
        if (problem) {
            QCOMPARE(problem->title, QStringLiteral("Zelto 无法截图识别"));
            QVERIFY2(problem->body.startsWith(cause), qPrintable(problem->body));
            for (const char* package :
                 {"xdg-desktop-portal-wlr", "xdg-desktop-portal-gtk", "grim", "PipeWire"}) {
                QVERIFY2(problem->body.contains(QLatin1String(package)), package);
            }
            QVERIFY(!problem->body.contains(QStringLiteral("权限")));
        }
    }

    // The portal on the bus, as start-up asks it: each answer read right.
    void portalScreenshots_data() {
        QTest::addColumn<std::optional<FakePortal::Mode>>("portal");
        QTest::addColumn<PortalScreenshots>("answer");

        QTest::newRow("none on the bus")
            << std::optional<FakePortal::Mode>() << PortalScreenshots::noPortal;
        QTest::newRow("offers screenshots")
            << std::optional(FakePortal::Mode::offers) << PortalScreenshots::offered;
        QTest::newRow("no backend for screenshots")
            << std::optional(FakePortal::Mode::lacksScreenshot) << PortalScreenshots::notOffered;
        QTest::newRow("does not answer")
            << std::optional(FakePortal::Mode::silent) << PortalScreenshots::unknown;
    }

    void portalScreenshots() {
        QFETCH(std::optional<FakePortal::Mode>, portal);
        QFETCH(PortalScreenshots, answer);

        PrivateSessionBus bus;
        QVERIFY2(bus.isRunning(), qPrintable(bus.error()));
        QDBusConnection portalSide = bus.connect(QStringLiteral("portal"));
        std::unique_ptr<FakePortal> fake;
        if (portal) {
            fake = std::make_unique<FakePortal>(*portal);
            QVERIFY(portalSide.registerVirtualObject(
                QStringLiteral("/org/freedesktop/portal/desktop"), fake.get()));
            QVERIFY(portalSide.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        }
        const PortalScreenshots got =
            runTask(PlatformLayers::portalScreenshots(bus.connect(QStringLiteral("zelto")), 500ms));
        QCOMPARE(got, answer);
        if (fake) {
            QCOMPARE(fake->asked, 1);
        }
    }

    // What start-up finds is said once, in a notification where a server
    // runs, else in one toast; nothing when all is well. The portal is only
    // asked in a Wayland session.
    void report_data() {
        QTest::addColumn<QString>("qtPlatform");
        QTest::addColumn<bool>("waylandSession");
        QTest::addColumn<std::optional<FakePortal::Mode>>("portal");
        QTest::addColumn<bool>("notificationServer");
        QTest::addColumn<QStringList>("titles");

        const QString xwayland = QStringLiteral("Zelto 正通过 XWayland 运行");
        const QString noCapture = QStringLiteral("Zelto 无法截图识别");
        const auto offers = std::optional(FakePortal::Mode::offers);
        const auto lacks = std::optional(FakePortal::Mode::lacksScreenshot);
        QTest::newRow("X11 session, no portal")
            << "xcb" << false << std::optional<FakePortal::Mode>() << true << QStringList();
        QTest::newRow("Wayland, portal offers screenshots")
            << "wayland" << true << offers << true << QStringList();
        QTest::newRow("Wayland, no backend: notification")
            << "wayland" << true << lacks << true << QStringList{noCapture};
        QTest::newRow("Wayland, no portal: toast")
            << "wayland" << true << std::optional<FakePortal::Mode>() << false
            << QStringList{noCapture};
        QTest::newRow("XWayland, portal offers screenshots")
            << "xcb" << true << offers << true << QStringList{xwayland};
        QTest::newRow("XWayland and no backend: both, notifications")
            << "xcb" << true << lacks << true << QStringList{xwayland, noCapture};
        QTest::newRow("XWayland and no backend: both, one toast")
            << "xcb" << true << lacks << false << QStringList{xwayland, noCapture};
    }

    void report() {
        QFETCH(QString, qtPlatform);
        QFETCH(bool, waylandSession);
        QFETCH(std::optional<FakePortal::Mode>, portal);
        QFETCH(bool, notificationServer);
        QFETCH(QStringList, titles);

        PrivateSessionBus bus;
        QVERIFY2(bus.isRunning(), qPrintable(bus.error()));
        QDBusConnection desktop = bus.connect(QStringLiteral("desktop"));
        std::unique_ptr<FakePortal> fake;
        if (portal) {
            fake = std::make_unique<FakePortal>(*portal);
            QVERIFY(desktop.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                  fake.get()));
            QVERIFY(desktop.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        }
        NotificationServer server;
        if (notificationServer) {
            QVERIFY(
                desktop.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server));
            QVERIFY(desktop.registerService(QStringLiteral("org.freedesktop.Notifications")));
        }
        const ToastProbe toast;
        auto notifier = std::make_shared<FakeNotifier>();

        runTask(StartupNotice::report({qtPlatform, waylandSession}, false, notifier,
                                      bus.connect(QStringLiteral("zelto")), 2s));

        if (fake) {
            QCOMPARE(fake->asked, waylandSession ? 1 : 0);
        }
        if (notificationServer || titles.isEmpty()) {
            QVERIFY(!toast.message().has_value());
            QStringList posted;
            for (const auto& [title, body] : notifier->posted) {
                posted.append(title);
                QVERIFY(!body.isEmpty());
            }
            QCOMPARE(posted, titles);
        } else {
            QVERIFY(notifier->posted.isEmpty());
            const std::optional<QString> message = toast.message();
            QVERIFY(message.has_value());
            const QStringList lines = message->split(QLatin1Char('\n'));
            QCOMPARE(lines.size(), titles.size());
            for (int line = 0; line < titles.size(); ++line) {
                QVERIFY2(lines.at(line).startsWith(titles.at(line) + QStringLiteral("：")),
                         qPrintable(lines.at(line)));
            }
        }
    }
};

ZELTO_PRIVATE_BUS_TEST_MAIN(TestStartupNotice)

#include "tst_startupnotice.moc"
