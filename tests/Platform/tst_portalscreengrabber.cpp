#include "Platform/ScreenGrab/ScreenGrabber.h"

#include "Core/Error.h"
#include "Features/Capture/ScreenCaptureService.h"
#include "support/OffscreenScreens.h"
#include "support/PrivateSessionBus.h"
#include "support/TaskRunner.h"

#include "Platform/PlatformLayers.h"
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QTemporaryDir>

#include <QTest>
#include <QTimer>
#include <QUrl>

// The desktop portal's Screenshot, on its own connection to the test's
// private session bus: answers every request with a scripted response and
// a picture file it writes for the occasion.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")

public:
    uint response = 0;
    QImage picture;
    // Overrides the picture's file address when set.
    QString uri;
    QList<QVariantMap> requests;
    QStringList files;

    explicit FakePortal(QDBusConnection bus)
        : m_bus(std::move(bus)) {}

    QString folder() const { return m_folder.path(); }

public slots:
    QDBusObjectPath Screenshot(const QString& parent, const QVariantMap& options,
                               const QDBusMessage& message) {
        Q_UNUSED(parent);
        requests.append(options);
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender +
                             QLatin1Char('/') + options.value("handle_token").toString();
        const QString file = m_folder.filePath(QStringLiteral("shot%1.png").arg(requests.size()));
        picture.save(file);
        files.append(file);
        const QString address = uri.isEmpty() ? QUrl::fromLocalFile(file).toString() : uri;
        // The answer comes as a signal after the call returns.
        QTimer::singleShot(10, this, [this, path, address] {
            QDBusMessage signal = QDBusMessage::createSignal(
                path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            signal << response << QVariantMap{{QStringLiteral("uri"), address}};
            m_bus.send(signal);
        });
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection m_bus;
    QTemporaryDir m_folder;
};

// Screens "A" (primary, 1000 by 900) and "B" (800 by 600 at 1000, 100,
// ratio 2); the portal's picture covers the desktop (1800 by 900 points).
class TestPortalScreenGrabber : public QObject {
    Q_OBJECT

    // Nothing on it is activated: the machine's own portal never answers.
    PrivateSessionBus m_privateBus;
    std::unique_ptr<FakePortal> m_portal;
    QDBusConnection m_portalBus{QString()};
    QDBusConnection m_bus{QString()};

    std::shared_ptr<ScreenGrabber> grabber() const { return makePortalScreenGrabber(m_bus); }

    // Each pixel tells its position.
    static QImage desktopPicture(double factor) {
        QImage image(QSize(1800, 900) * factor, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                row[x] = qRgb(x % 256, y % 256, ((x / 256) << 4) | (y / 256));
            }
        }
        return image;
    }

    static ScreenGrabber::Display display(const QString& name) {
        for (const ScreenGrabber::Display& each : qtScreenDisplays()) {
            if (each.name == name) {
                return each;
            }
        }
        return {};
    }

private slots:
    void initTestCase() {
        QVERIFY2(m_privateBus.isRunning(), qPrintable(m_privateBus.error()));
        m_portalBus = m_privateBus.connect(QStringLiteral("fake-portal"));
        m_bus = m_privateBus.connect(QStringLiteral("application"));
        QVERIFY(m_portalBus.isConnected());
        QVERIFY(m_bus.isConnected());
    }

    void init() {
        m_portal = std::make_unique<FakePortal>(m_portalBus);
        QVERIFY(m_portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"),
                                           m_portal.get(), QDBusConnection::ExportAllSlots));
        QVERIFY(m_portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }

    void cleanup() {
        m_portalBus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        m_portalBus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        m_portal.reset();
        PlatformLayers::setScreenGrabber(nullptr);
    }

    void cutsThePartOutOfTheDesktopPicture() {
        m_portal->picture = desktopPicture(2);
        const auto portal = grabber();
        QVERIFY(!portal->preflightAccess());
        const QImage part =
            runTask(portal->grab(display("B"), QRectF(10, 20, 100, 50), QSize(200, 100)));
        // Display B starts at (1000, 100) points: pixel (2020, 240).
        QCOMPARE(part, m_portal->picture.copy(2020, 240, 200, 100));
        QCOMPARE(m_portal->requests.size(), 1);
        QCOMPARE(m_portal->requests[0].value("interactive").toBool(), false);
        QVERIFY(m_portal->requests[0].contains("interactive"));
        QVERIFY(!m_portal->requests[0].value("handle_token").toString().isEmpty());
        // The portal's file shows the screen: it is not left behind.
        QVERIFY(!QFile::exists(m_portal->files[0]));
        QVERIFY(portal->preflightAccess());
        QVERIFY(portal->windowsCanBeTranslucent());
    }

    // A picture at another density than the display's is brought to the
    // pixel size asked for.
    void scalesToThePixelSizeAskedFor() {
        m_portal->picture = desktopPicture(1);
        const auto portal = grabber();
        const QImage part =
            runTask(portal->grab(display("A"), QRectF(100, 100, 120, 60), QSize(240, 120)));
        QCOMPARE(part.size(), QSize(240, 120));
    }

    void refusalIsThePermissionFailure_data() {
        QTest::addColumn<uint>("response");
        QTest::newRow("cancelled") << 1u;
        QTest::newRow("other") << 2u;
    }

    void refusalIsThePermissionFailure() {
        QFETCH(uint, response);
        m_portal->picture = desktopPicture(1);
        m_portal->response = response;
        PlatformLayers::setScreenGrabber(grabber());
        QVERIFY(!runTask(ScreenCaptureService::requestPermission()));
        QVERIFY(!ScreenCaptureService::preflightPermission());
        try {
            runTask(ScreenCaptureService::capture(QRectF(10, 10, 100, 100)));
            QFAIL("the capture succeeded");
        } catch (const SystemError& error) {
            QCOMPARE(error.description(), QStringLiteral("需要授予“屏幕截图”权限后才能截图识别。"));
        }
    }

    void grantedOnRequest() {
        m_portal->picture = desktopPicture(1);
        PlatformLayers::setScreenGrabber(grabber());
        QVERIFY(!ScreenCaptureService::preflightPermission());
        QVERIFY(runTask(ScreenCaptureService::requestPermission()));
        QVERIFY(ScreenCaptureService::preflightPermission());
        QVERIFY(!QFile::exists(m_portal->files[0]));
    }

    void unreadableAnswers_data() {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("expected");
        QTest::newRow("not a file")
            << "https://example.invalid/shot.png" << QStringLiteral("桌面门户返回的截图无法读取。");
        QTest::newRow("missing file") << "file:///nonexistent/zelto-shot.png"
                                      << QStringLiteral("桌面门户返回的截图无法读取：");
    }

    void unreadableAnswers() {
        QFETCH(QString, uri);
        QFETCH(QString, expected);
        m_portal->picture = desktopPicture(1);
        m_portal->uri = uri;
        PlatformLayers::setScreenGrabber(grabber());
        try {
            runTask(ScreenCaptureService::capture(QRectF(10, 10, 100, 100)));
            QFAIL("the capture succeeded");
        } catch (const SystemError& error) {
            QVERIFY2(error.description().startsWith(expected), qPrintable(error.description()));
        }
    }

    void withoutAPortal() {
        cleanup();
        PlatformLayers::setScreenGrabber(grabber());
        try {
            runTask(ScreenCaptureService::capture(QRectF(10, 10, 100, 100)));
            QFAIL("the capture succeeded");
        } catch (const SystemError& error) {
            QVERIFY2(error.description().startsWith(QStringLiteral("桌面门户无法截图：")),
                     qPrintable(error.description()));
        }
        init();
    }
};

int main(int argc, char* argv[]) {
    configureTwoOffscreenScreens();
    QApplication app(argc, argv);
    TestPortalScreenGrabber test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_portalscreengrabber.moc"
