#include "Platform/PlatformLayers.h"

#include "Platform/Input/KeyboardInjector.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QTest>

#include <optional>

using Capture = PlatformLayers::Choice::Capture;

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(Capture)

namespace {

void setOrUnset(TestEnvironment& environment, const QString& name,
                const std::optional<QString>& value) {
    if (value) {
        environment.setVariable(name, *value);
    } else {
        environment.unsetVariable(name);
    }
}

} // namespace

class TestPlatformLayers : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { PlatformLayers::setKeyboard(nullptr); }

    void sessionDecidesTheLayers_data() {
        QTest::addColumn<QString>("qtPlatform");
        QTest::addColumn<std::optional<QString>>("waylandDisplay");
        QTest::addColumn<std::optional<QString>>("sessionType");
        QTest::addColumn<bool>("waylandSession");
        QTest::addColumn<Capture>("capture");
        QTest::addColumn<bool>("x11Input");

        const std::optional<QString> unset;
        auto text = [](const char* value) {
            return std::optional<QString>(QString::fromUtf8(value));
        };
        QTest::newRow("X11 session")
            << "xcb" << unset << text("x11") << false << Capture::x11 << true;
        QTest::newRow("xcb, no session type")
            << "xcb" << unset << unset << false << Capture::x11 << true;
        QTest::newRow("xcb started from a text console")
            << "xcb" << unset << text("tty") << false << Capture::x11 << true;
        // XWayland: its X server shows none of the Wayland clients and takes
        // no key for them.
        QTest::newRow("XWayland, display named")
            << "xcb" << text("wayland-0") << unset << true << Capture::portal << false;
        QTest::newRow("XWayland, session type only")
            << "xcb" << unset << text("wayland") << true << Capture::portal << false;
        QTest::newRow("XWayland, both")
            << "xcb" << text("wayland-1") << text("wayland") << true << Capture::portal << false;
        QTest::newRow("empty display name is none")
            << "xcb" << text("") << text("x11") << false << Capture::x11 << true;
        QTest::newRow("native Wayland") << "wayland" << text("wayland-0") << text("wayland") << true
                                        << Capture::portal << false;
        QTest::newRow("native Wayland, environment cleared")
            << "wayland" << unset << unset << true << Capture::portal << false;
        QTest::newRow("wayland-egl plugin")
            << "wayland-egl" << text("wayland-0") << unset << true << Capture::portal << false;
        QTest::newRow("offscreen in a Wayland session")
            << "offscreen" << text("wayland-0") << unset << true << Capture::portal << false;
        QTest::newRow("offscreen elsewhere")
            << "offscreen" << unset << unset << false << Capture::none << false;
    }

    void sessionDecidesTheLayers() {
        QFETCH(QString, qtPlatform);
        QFETCH(std::optional<QString>, waylandDisplay);
        QFETCH(std::optional<QString>, sessionType);
        QFETCH(bool, waylandSession);
        QFETCH(Capture, capture);
        QFETCH(bool, x11Input);

        TestEnvironment environment;
        setOrUnset(environment, QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay);
        setOrUnset(environment, QStringLiteral("XDG_SESSION_TYPE"), sessionType);

        const PlatformLayers::Session session = PlatformLayers::session(qtPlatform);
        QCOMPARE(session.wayland, waylandSession);
        const PlatformLayers::Choice choice = PlatformLayers::choose(session);
        QCOMPARE(choice.capture, capture);
        QCOMPARE(choice.x11Input, x11Input);
    }

    // The layers themselves: this test runs on xcb under Xvfb, whose
    // server has XTest; told it is in a Wayland session, the keyboard it
    // gets posts nothing.
    void keyboardFollowsTheSession_data() {
        QTest::addColumn<std::optional<QString>>("waylandDisplay");
        QTest::addColumn<std::optional<QString>>("sessionType");
        QTest::addColumn<bool>("available");

        QTest::newRow("X11 session")
            << std::optional<QString>() << std::optional<QString>(QStringLiteral("x11")) << true;
        QTest::newRow("XWayland") << std::optional<QString>(QStringLiteral("wayland-0"))
                                  << std::optional<QString>() << false;
        QTest::newRow("Wayland session type")
            << std::optional<QString>() << std::optional<QString>(QStringLiteral("wayland"))
            << false;
    }

    void keyboardFollowsTheSession() {
        QFETCH(std::optional<QString>, waylandDisplay);
        QFETCH(std::optional<QString>, sessionType);
        QFETCH(bool, available);
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));

        TestEnvironment environment;
        setOrUnset(environment, QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay);
        setOrUnset(environment, QStringLiteral("XDG_SESSION_TYPE"), sessionType);
        PlatformLayers::setKeyboard(nullptr);

        QCOMPARE(PlatformLayers::keyboard()->isAvailable(), available);
        QCOMPARE(PlatformLayers::isWaylandSession(), !available);
    }
};

QTEST_MAIN(TestPlatformLayers)

#include "tst_platformlayers_x11.moc"
