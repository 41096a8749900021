#include "Features/Capture/CaptureController.h"
#include "Features/Capture/CaptureOverlayView.h"
#include "Features/Capture/CaptureOverlayWindow.h"
#include "Features/Capture/ScreenCaptureService.h"
#include "Platform/ScreenGrab/ScreenGrabber.h"
#include "support/PrivateXServer.h"
#include "support/TaskRunner.h"
#include "support/XTestClient.h"

#include "Platform/PlatformLayers.h"
#include <QApplication>
#include <QPainter>
#include <QScreen>

#include <QTest>

namespace {

// A window showing a picture pixel for pixel at the screen's density.
class PictureWindow : public QWidget {
public:
    PictureWindow(QImage picture, QPoint position)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint)
        , m_picture(std::move(picture)) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(
            QRect(position, (QSizeF(m_picture.size()) / m_picture.devicePixelRatio()).toSize()));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(rect(), m_picture);
    }

private:
    QImage m_picture;
};

// 200 by 100 points at scale 2, every pixel different from its neighbours.
QImage patterned() {
    QImage picture(400, 200, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            picture.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, ((x + y) * 3) % 256));
        }
    }
    picture.setDevicePixelRatio(2);
    return picture;
}

} // namespace

// An X screen of 800 by 600 pixels at a scale factor of 2: 400 by 300
// points. Captures come at two pixels per point, and points of a drag map
// back from the X server's pixels.
class TestScreenCaptureHiDpiX11 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 400, 300));
        PlatformLayers::setScreenGrabber(makeX11ScreenGrabber());
    }

    void cleanupTestCase() { PlatformLayers::setScreenGrabber(nullptr); }

    void capturesAtTwoPixelsPerPoint() {
        const QImage picture = patterned();
        PictureWindow window(picture, QPoint(50, 40));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QImage captured;
        QTRY_VERIFY_WITH_TIMEOUT(
            (captured = runTask(ScreenCaptureService::capture(QRectF(50, 40, 200, 100))),
             captured.size() == QSize(400, 200) &&
                 captured.convertToFormat(QImage::Format_RGB32).pixel(399, 199) ==
                     picture.pixel(399, 199)),
            10000);
        QImage expected = picture;
        expected.setDevicePixelRatio(1);
        QCOMPARE(captured.convertToFormat(QImage::Format_RGB32), expected);

        // 100.7 by 50 points: 201 by 100 pixels, from pixel (2 × 60, 2 × 50).
        const QImage part = runTask(ScreenCaptureService::capture(QRectF(60, 50, 100.7, 50)));
        QCOMPARE(part.size(), QSize(201, 100));
        QCOMPARE(part.convertToFormat(QImage::Format_RGB32), expected.copy(20, 20, 201, 100));
    }

    // The still picture of a screen at scale 2 is cut at two pixels per
    // point, exactly where a read of the unchanged screen reads.
    void stillCutIsWhatTheScreenShows_data() {
        QTest::addColumn<QRectF>("rect");
        QTest::newRow("the window") << QRectF(50, 40, 200, 100);
        QTest::newRow("fractional size") << QRectF(60, 50, 100.7, 50);
        QTest::newRow("fractional origin") << QRectF(60.3, 50.8, 30, 20.2);
        QTest::newRow("past the screen's edge") << QRectF(380, 290, 40, 40);
        QTest::newRow("one point of overlap") << QRectF(399, 10, 30, 30);
    }

    void stillCutIsWhatTheScreenShows() {
        QFETCH(QRectF, rect);
        PictureWindow window(patterned(), QPoint(50, 40));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(runTask(ScreenCaptureService::capture(QRectF(50, 40, 200, 100)))
                                         .convertToFormat(QImage::Format_RGB32)
                                         .pixel(399, 199) == patterned().pixel(399, 199),
                                 10000);
        const ScreenCaptureService::StillScreens still =
            runTask(ScreenCaptureService::stillScreens());
        QCOMPARE(still.pictures.size(), 1);
        QCOMPARE(still.pictures[0].devicePixelRatio(), 2.0);
        QCOMPARE(still.pictures[0].size(), QSize(800, 600));
        const QImage cut = ScreenCaptureService::capture(rect, still);
        const QImage read = runTask(ScreenCaptureService::capture(rect));
        QCOMPARE(cut.size(), read.size());
        QCOMPARE(cut.convertToFormat(QImage::Format_RGB32),
                 read.convertToFormat(QImage::Format_RGB32));
    }

    // A drag repaints only what it changes; what the X server then shows is
    // what the overlay draws whole: no trails at scale 2.
    void dragLeavesNoTrails() {
        PictureWindow window(patterned(), QPoint(50, 40));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(100);
        CaptureController controller;
        controller.begin([](CaptureController::Result) {});
        QCOMPARE(controller.overlayWindows().size(), 1);
        CaptureOverlayWindow* overlay = controller.overlayWindows().first();
        QVERIFY(QTest::qWaitForWindowExposed(overlay));
        QVERIFY(overlay->overlayView()->hasFrozenScreen());
        QTRY_COMPARE_WITH_TIMEOUT(overlay->overlayView()->fadeProgress(), 1.0, 5000);
        XTestClient pointer;
        QVERIFY(pointer.isOpen());
        pointer.movePointer(120, 100);
        QTest::qWait(30);
        pointer.pressButton();
        for (const QPoint point :
             {QPoint(300, 260), QPoint(500, 400), QPoint(160, 130), QPoint(40, 30), QPoint(90, 420),
              QPoint(610, 90), QPoint(420, 330)}) {
            QTest::qWait(30);
            pointer.movePointer(point.x(), point.y());
        }
        QTest::qWait(300);
        const QImage drawn =
            overlay->overlayView()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage shown = runTask(ScreenCaptureService::capture(QRectF(0, 0, 400, 300)))
                                 .convertToFormat(QImage::Format_RGB32);
        // Released first, so that a failure leaves no button held.
        pointer.releaseButton();
        QCOMPARE(shown.size(), drawn.size());
        int differing = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb a = shown.pixel(x, y);
                const QRgb b = drawn.pixel(x, y);
                differing += qAbs(qRed(a) - qRed(b)) > 1 || qAbs(qGreen(a) - qGreen(b)) > 1 ||
                             qAbs(qBlue(a) - qBlue(b)) > 1;
            }
        }
        QCOMPARE(differing, 0);
    }

    void dragInPoints() {
        CaptureController controller;
        std::optional<QRectF> answer;
        controller.begin([&](CaptureController::Result result) {
            if (const auto* selection = std::get_if<CaptureController::Selection>(&result)) {
                answer = selection->rect;
            }
        });
        QVERIFY(QTest::qWaitForWindowExposed(controller.overlayWindows().first()));
        // The X server's pixels: twice the points.
        XTestClient pointer;
        QVERIFY(pointer.isOpen());
        pointer.movePointer(200, 160);
        QTest::qWait(30);
        pointer.pressButton();
        QTest::qWait(30);
        pointer.movePointer(300, 220);
        QTest::qWait(30);
        pointer.movePointer(400, 300);
        QTest::qWait(30);
        pointer.releaseButton();
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 5000);
        QCOMPARE(*answer, QRectF(100, 80, 100, 70));
    }
};

int main(int argc, char* argv[]) {
    // An X server of its own, as the pointer is moved through XTest.
    PrivateXServer server;
    if (!server.isRunning()) {
        qCritical("%s", qPrintable(server.error()));
        return 1;
    }
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestScreenCaptureHiDpiX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screencapture_hidpi_x11.moc"
