#include "Core/StartupNotice.h"

#include <QApplication>
#include <QTest>

using PlatformLayers::PortalScreenshots;

Q_DECLARE_METATYPE(PortalScreenshots)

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
            QVERIFY(problem->body.contains(QStringLiteral("全局快捷键")));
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
};

QTEST_MAIN(TestStartupNotice)

#include "tst_startupnotice.moc"
