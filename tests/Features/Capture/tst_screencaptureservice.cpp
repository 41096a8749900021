#include "Features/Capture/ScreenCaptureService.h"

#include "Core/Error.h"
#include "Features/OCR/OCREngineError.h"
#include "support/FakeScreenGrabber.h"
#include "support/TaskRunner.h"

#include "Platform/PlatformLayers.h"

#include <QTest>

#include <cmath>
#include <limits>

// The rules of the capture service over a scripted screen: which display
// a rectangle is taken from, the part and the pixel size asked for, and
// the failures.
class TestScreenCaptureService : public QObject {
    Q_OBJECT

    std::shared_ptr<FakeScreenGrabber> m_grabber;

    // Two displays side by side and one above the primary, with a hole
    // between the second and the third.
    static QList<ScreenGrabber::Display> layout() {
        return {
            {QStringLiteral("primary"), QRectF(0, 0, 1440, 900), 2.0},
            {QStringLiteral("right"), QRectF(1440, 100, 1920, 1080), 1.0},
            {QStringLiteral("above"), QRectF(200, -768, 1024, 768), std::nullopt},
        };
    }

    // The description of the capture's failure, empty on success.
    QString failureOf(QRectF rect) {
        try {
            runTask(ScreenCaptureService::capture(rect));
            return {};
        } catch (const ZeltoError& error) {
            return error.description();
        }
    }

private slots:
    void init() {
        m_grabber = std::make_shared<FakeScreenGrabber>();
        m_grabber->displayList = layout();
        PlatformLayers::setScreenGrabber(m_grabber);
    }

    void cleanup() { PlatformLayers::setScreenGrabber(nullptr); }

    void takesThePartOnTheFirstDisplay_data() {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QRectF>("source");
        QTest::addColumn<QSize>("pixels");

        QTest::newRow("inside the primary, scale 2")
            << QRectF(100, 200, 320, 180) << "primary" << QRectF(100, 200, 320, 180)
            << QSize(640, 360);
        QTest::newRow("fractional size is truncated")
            << QRectF(10, 10, 100.7, 50) << "primary" << QRectF(10, 10, 100.7, 50)
            << QSize(201, 100);
        QTest::newRow("inside the right display, relative to its corner")
            << QRectF(1500, 300, 200, 100) << "right" << QRectF(60, 200, 200, 100)
            << QSize(200, 100);
        QTest::newRow("straddling: only the first display's part")
            << QRectF(1400, 150, 100, 50) << "primary" << QRectF(1400, 150, 40, 50)
            << QSize(80, 100);
        QTest::newRow("one point of overlap with the primary")
            << QRectF(1439, 200, 20, 30) << "primary" << QRectF(1439, 200, 1, 30) << QSize(2, 60);
        QTest::newRow("one point of overlap at scale 1 still gives two pixels")
            << QRectF(3359, 500, 10, 10) << "right" << QRectF(1919, 400, 1, 10) << QSize(2, 10);
        QTest::newRow("a display of unknown density is taken at 2")
            << QRectF(300, -700, 100, 40) << "above" << QRectF(100, 68, 100, 40) << QSize(200, 80);
        QTest::newRow("beyond the edge of the screen: clipped")
            << QRectF(-50, -50, 150, 100) << "primary" << QRectF(0, 0, 100, 50) << QSize(200, 100);
        QTest::newRow("touching the next display is not overlapping it")
            << QRectF(1440, 300, 100, 100) << "right" << QRectF(0, 200, 100, 100)
            << QSize(100, 100);
        QTest::newRow("exactly 2 points")
            << QRectF(5, 5, 2, 2) << "primary" << QRectF(5, 5, 2, 2) << QSize(4, 4);
    }

    void takesThePartOnTheFirstDisplay() {
        QFETCH(QRectF, rect);
        QFETCH(QString, display);
        QFETCH(QRectF, source);
        QFETCH(QSize, pixels);

        const QImage image = runTask(ScreenCaptureService::capture(rect));
        QCOMPARE(m_grabber->grabs.size(), 1);
        const FakeScreenGrabber::Grab& grab = m_grabber->grabs.front();
        QCOMPARE(grab.display.name, display);
        QVERIFY2(std::abs(grab.source.x() - source.x()) < 1e-9 &&
                     std::abs(grab.source.y() - source.y()) < 1e-9 &&
                     std::abs(grab.source.width() - source.width()) < 1e-9 &&
                     std::abs(grab.source.height() - source.height()) < 1e-9,
                 qPrintable(QStringLiteral("source %1,%2 %3x%4")
                                .arg(grab.source.x())
                                .arg(grab.source.y())
                                .arg(grab.source.width())
                                .arg(grab.source.height())));
        QCOMPARE(grab.pixelSize, pixels);
        // The grabber's picture is handed on as it is, never scaled.
        QCOMPARE(image.size(), pixels);
    }

    void refusesBeforeAskingTheSystem_data() {
        QTest::addColumn<QRectF>("rect");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("1.5 points wide") << QRectF(10, 10, 1.5, 100);
        QTest::newRow("1.9 points high") << QRectF(10, 10, 100, 1.9);
        QTest::newRow("empty") << QRectF(10, 10, 0, 0);
        QTest::newRow("negative") << QRectF(10, 10, -20, 30);
        QTest::newRow("width not a number") << QRectF(10, 10, nan, 30);
        QTest::newRow("height not a number") << QRectF(10, 10, 30, nan);
    }

    void refusesBeforeAskingTheSystem() {
        QFETCH(QRectF, rect);
        QCOMPARE(failureOf(rect), QStringLiteral("无法读取截图图像。"));
        QCOMPARE(m_grabber->displayCalls, 0);
        QVERIFY(m_grabber->grabs.isEmpty());
    }

    void refusesARectangleOutsideEveryDisplay_data() {
        QTest::addColumn<QRectF>("rect");
        QTest::newRow("far away") << QRectF(10000, 10000, 100, 100);
        QTest::newRow("in the hole beside the upper display") << QRectF(1300, -500, 100, 100);
        QTest::newRow("left of everything") << QRectF(-500, 0, 400, 400);
    }

    void refusesARectangleOutsideEveryDisplay() {
        QFETCH(QRectF, rect);
        QCOMPARE(failureOf(rect), QStringLiteral("无法读取截图图像。"));
        QCOMPARE(m_grabber->displayCalls, 1);
        QVERIFY(m_grabber->grabs.isEmpty());
    }

    void noDisplayAtAll() {
        m_grabber->displayList.clear();
        QCOMPARE(failureOf(QRectF(0, 0, 100, 100)), QStringLiteral("无法读取截图图像。"));
    }

    // The system's own failures are passed on with their own text.
    void systemFailuresPassOn() {
        m_grabber->displaysFailure = QStringLiteral("无法连接到 X 服务器。");
        QCOMPARE(failureOf(QRectF(0, 0, 100, 100)), QStringLiteral("无法连接到 X 服务器。"));
        m_grabber->displaysFailure.reset();
        m_grabber->grabFailure = QStringLiteral("X 服务器无法读取屏幕图像（错误 8）。");
        try {
            runTask(ScreenCaptureService::capture(QRectF(0, 0, 100, 100)));
            QFAIL("the capture succeeded");
        } catch (const SystemError& error) {
            QCOMPARE(error.description(), QStringLiteral("X 服务器无法读取屏幕图像（错误 8）。"));
        }
    }

    void permissionComesFromTheGrabber() {
        QVERIFY(ScreenCaptureService::preflightPermission());
        QVERIFY(runTask(ScreenCaptureService::requestPermission()));
        m_grabber->access = false;
        QVERIFY(!ScreenCaptureService::preflightPermission());
        QVERIFY(!runTask(ScreenCaptureService::requestPermission()));
    }
};

QTEST_MAIN(TestScreenCaptureService)
#include "tst_screencaptureservice.moc"
