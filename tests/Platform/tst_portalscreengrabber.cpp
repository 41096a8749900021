#include "Platform/ScreenGrab/ScreenGrabber.h"

#include "Core/Error.h"
#include "Features/Capture/CaptureController.h"
#include "Features/Capture/CaptureOverlayView.h"
#include "Features/Capture/CaptureOverlayWindow.h"
#include "Features/Capture/ScreenCaptureService.h"
#include "support/OffscreenScreens.h"
#include "support/PrivateSessionBus.h"
#include "support/TaskRunner.h"
#include "support/ToastProbe.h"
#include "support/WorkflowHarness.h"

#include "Platform/PlatformLayers.h"
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>

#include <QTest>
#include <QTimer>
#include <QUrl>

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");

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
    // Writes these bytes instead of the picture when set.
    QByteArray fileContents;
    // Answers the call with this D-Bus error when set.
    QString errorName;
    QString errorMessage;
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
        if (!errorName.isEmpty()) {
            message.setDelayedReply(true);
            m_bus.send(message.createErrorReply(errorName, errorMessage));
            return {};
        }
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender +
                             QLatin1Char('/') + options.value("handle_token").toString();
        const QString file = m_folder.filePath(QStringLiteral("shot%1.png").arg(requests.size()));
        // A picture is left only for an answer that points at it.
        if (response == 0 && uri.isEmpty()) {
            if (fileContents.isEmpty()) {
                picture.save(file);
            } else {
                QFile written(file);
                if (written.open(QIODevice::WriteOnly)) {
                    written.write(fileContents);
                }
            }
            files.append(file);
        }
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

private slots:
    void initTestCase() {
        WorkflowHarness::sharedHistory();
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
        QVERIFY(m_portalBus.registerService(portalService));
    }

    void cleanup() {
        m_portalBus.unregisterService(portalService);
        m_portalBus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        m_portal.reset();
        PlatformLayers::setScreenGrabber(nullptr);
    }

    // One Screenshot call pictures every display; a region is cut from the
    // picture of the display it lies on, at that display's density.
    void stillScreensFromOneScreenshot_data() {
        QTest::addColumn<double>("factor");  // the picture's pixels per point
        QTest::addColumn<QRectF>("rect");    // global points
        QTest::addColumn<QRect>("expected"); // in the desktop picture
        QTest::newRow("second screen, scale 2")
            << 2.0 << QRectF(1010, 120, 100, 50) << QRect(2020, 240, 200, 100);
        QTest::newRow("primary screen, scale 1")
            << 1.0 << QRectF(100, 100, 120, 60) << QRect(100, 100, 120, 60);
        QTest::newRow("second screen, fractional origin")
            << 2.0 << QRectF(1500.75, 300.5, 40.3, 20) << QRect(3001, 601, 80, 40);
    }

    void stillScreensFromOneScreenshot() {
        QFETCH(double, factor);
        QFETCH(QRectF, rect);
        QFETCH(QRect, expected);
        m_portal->picture = desktopPicture(factor);
        PlatformLayers::setScreenGrabber(grabber());
        const ScreenCaptureService::StillScreens still =
            runTask(ScreenCaptureService::stillScreens());
        QCOMPARE(m_portal->requests.size(), 1);
        QCOMPARE(m_portal->requests[0].value("interactive").toBool(), false);
        QVERIFY(m_portal->requests[0].contains("interactive"));
        QVERIFY(!m_portal->requests[0].value("handle_token").toString().isEmpty());
        // The portal's file shows the screen: it is not left behind.
        QVERIFY(!QFile::exists(m_portal->files[0]));

        QCOMPARE(still.pictures.size(), 2);
        const QList<QScreen*> screens = QGuiApplication::screens();
        for (QScreen* screen : screens) {
            const QImage picture = still.pictureOf(screen);
            QCOMPARE(picture.devicePixelRatio(), screen->devicePixelRatio());
            QCOMPARE(picture.size(), screen->geometry().size() * screen->devicePixelRatio());
        }
        const QImage cut = ScreenCaptureService::capture(rect, still);
        QCOMPARE(cut.convertToFormat(QImage::Format_RGB32), m_portal->picture.copy(expected));
        QCOMPARE(m_portal->requests.size(), 1);
    }

    // The portal asks for its permission, if at all, when the picture is
    // taken: nothing is pictured to find out beforehand.
    void permissionIsOnlyWhatThePortalSays() {
        PlatformLayers::setScreenGrabber(grabber());
        QVERIFY(ScreenCaptureService::preflightPermission());
        QVERIFY(runTask(ScreenCaptureService::requestPermission()));
        QVERIFY(m_portal->requests.isEmpty());
    }

    // Every way the portal can fail, named apart; "permission" only where
    // the desktop said it was not allowed.
    void portalFailures_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        QTest::newRow("no portal service")
            << "unregistered"
            << QStringLiteral("没有可用的桌面门户服务（xdg-desktop-portal），无法截图。请安装 "
                              "xdg-desktop-portal 和此桌面的门户后端。");
        QTest::newRow("no Screenshot interface")
            << "error org.freedesktop.DBus.Error.UnknownMethod"
            << QStringLiteral(
                   "桌面门户没有提供截图功能：没有能截图的门户后端。GNOME 和 KDE 自带截图后端；"
                   "wlroots 桌面（如 sway）需要同时安装 xdg-desktop-portal-wlr 和 "
                   "xdg-desktop-portal-gtk。");
        QTest::newRow("not allowed") << "error org.freedesktop.portal.Error.NotAllowed"
                                     << QStringLiteral("桌面没有授予截图权限：scripted");
        QTest::newRow("another D-Bus error") << "error org.freedesktop.DBus.Error.Failed"
                                             << QStringLiteral("桌面门户无法截图：scripted");
        QTest::newRow("refused or cancelled (1)")
            << "response 1" << QStringLiteral("桌面拒绝了截图请求，或截图对话框被取消。");
        QTest::newRow("failed to take it (2)")
            << "response 2"
            << QStringLiteral("桌面未能完成截图（门户报告失败）。在 wlroots 桌面上，"
                              "xdg-desktop-portal-wlr 需要 grim 才能截图。");
        QTest::newRow("an answer it does not document")
            << "response 7" << QStringLiteral("桌面门户以未知的结果（7）结束了截图请求。");
        QTest::newRow("0, not a file") << "uri https://example.invalid/shot.png"
                                       << QStringLiteral("桌面门户返回的截图无法读取。");
        QTest::newRow("0, missing file") << "uri file:///nonexistent/zelto-shot.png"
                                         << QStringLiteral("桌面门户返回的截图无法读取：");
        QTest::newRow("0, not a picture")
            << "contents" << QStringLiteral("桌面门户返回的截图无法读取：");
    }

    void portalFailures() {
        QFETCH(QString, situation);
        QFETCH(QString, message);
        m_portal->picture = desktopPicture(1);
        if (situation == QLatin1String("unregistered")) {
            QVERIFY(m_portalBus.unregisterService(portalService));
        } else if (situation.startsWith(QLatin1String("error "))) {
            m_portal->errorName = situation.mid(6);
            m_portal->errorMessage = QStringLiteral("scripted");
        } else if (situation.startsWith(QLatin1String("response "))) {
            m_portal->response = situation.mid(9).toUInt();
        } else if (situation.startsWith(QLatin1String("uri "))) {
            m_portal->uri = situation.mid(4);
        } else {
            m_portal->fileContents = "PNG? no, a broken file";
        }
        PlatformLayers::setScreenGrabber(grabber());
        QString description;
        try {
            runTask(ScreenCaptureService::stillScreens());
            QFAIL("the screens were pictured");
        } catch (const SystemError& error) {
            description = error.description();
        }
        if (message.endsWith(QStringLiteral("："))) {
            // The system's own detail follows the sentence.
            QVERIFY2(description.startsWith(message) && description.size() > message.size(),
                     qPrintable(description));
        } else {
            QCOMPARE(description, message);
        }
        QCOMPARE(description.contains(QStringLiteral("权限")),
                 situation.endsWith(QLatin1String("NotAllowed")));
        // Nothing is asked a second time.
        QCOMPARE(m_portal->requests.size(), situation == QLatin1String("unregistered") ? 0 : 1);
        for (const QString& file : std::as_const(m_portal->files)) {
            QVERIFY(!QFile::exists(file));
        }
    }

    // The main road on Wayland: one Screenshot call per capture, before the
    // overlays open; they show that picture under the dimming, and the
    // region is cut from it.
    void aCaptureMakesOnePortalCall() {
        m_portal->picture = desktopPicture(1);
        WorkflowHarness harness;
        PlatformLayers::setScreenGrabber(grabber());
        harness.engine->enqueue(FakeOCREngine::paragraphs({QStringLiteral("Framed words")}));

        harness.state->startCapture(CaptureIntent::ocr);
        QVERIFY(harness.state->isCapturing());
        QTRY_VERIFY_WITH_TIMEOUT(!harness.state->captureController().overlayWindows().isEmpty(),
                                 10000);
        QCOMPARE(m_portal->requests.size(), 1);
        const auto windows = harness.state->captureController().overlayWindows();
        QCOMPARE(windows.size(), 2);
        for (const auto& window : windows) {
            QVERIFY(window->overlayView()->hasFrozenScreen());
            QVERIFY(!window->testAttribute(Qt::WA_TranslucentBackground));
        }
        // The primary screen's overlay shows its part of the picture, dimmed
        // by black at 0.32.
        CaptureOverlayView* primary = windows[0]->overlayView();
        QTRY_COMPARE_WITH_TIMEOUT(primary->fadeProgress(), 1.0, 5000);
        const QImage shown = primary->grab().toImage();
        const QColor under = m_portal->picture.pixelColor(300, 160);
        const QColor dimmed = shown.pixelColor(300, 160);
        QVERIFY2(qAbs(dimmed.red() - under.red() * 0.68) <= 2 &&
                     qAbs(dimmed.green() - under.green() * 0.68) <= 2 &&
                     qAbs(dimmed.blue() - under.blue() * 0.68) <= 2,
                 qPrintable(dimmed.name() + QLatin1Char(' ') + under.name()));

        harness.chooseRegion(QRectF(100, 80, 240, 120));
        QTRY_COMPARE_WITH_TIMEOUT(harness.engine->images.size(), 1, 10000);
        QCOMPARE(harness.engine->images[0].convertToFormat(QImage::Format_RGB32),
                 m_portal->picture.copy(QRect(100, 80, 240, 120)));
        QTRY_VERIFY_WITH_TIMEOUT(!harness.state->isCapturing(), 10000);
        QCOMPARE(m_portal->requests.size(), 1);

        // The next capture pictures the screens again.
        harness.state->startCapture(CaptureIntent::ocr);
        QTRY_VERIFY_WITH_TIMEOUT(harness.regionSelectionIsOpen() &&
                                     !harness.state->captureController().overlayWindows().isEmpty(),
                                 10000);
        QCOMPARE(m_portal->requests.size(), 2);
        harness.cancelRegion();
    }

    // A refusal ends the capture with its message before any overlay opens.
    void aRefusalEndsTheCapture() {
        m_portal->picture = desktopPicture(1);
        m_portal->response = 1;
        WorkflowHarness harness;
        ToastProbe toast;
        PlatformLayers::setScreenGrabber(grabber());
        harness.state->startCapture(CaptureIntent::translate);
        QTRY_COMPARE_WITH_TIMEOUT(
            toast.message(), QStringLiteral("桌面拒绝了截图请求，或截图对话框被取消。"), 10000);
        QVERIFY(!harness.state->isCapturing());
        QVERIFY(!harness.regionSelectionIsOpen());
        QVERIFY(harness.state->captureController().overlayWindows().isEmpty());
        QCOMPARE(m_portal->requests.size(), 1);
    }
};

int main(int argc, char* argv[]) {
    configureTwoOffscreenScreens();
    QApplication app(argc, argv);
    TestPortalScreenGrabber test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_portalscreengrabber.moc"
