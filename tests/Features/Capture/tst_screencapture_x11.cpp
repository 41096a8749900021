#include "Core/Error.h"
#include "Features/Capture/CaptureController.h"
#include "Features/Capture/CaptureOverlayView.h"
#include "Features/Capture/CaptureOverlayWindow.h"
#include "Features/Capture/ScreenCaptureService.h"
#include "Features/OCR/OCREngineError.h"
#include "Features/OCR/VisionOCREngine.h"
#include "Features/Translate/TranslationService.h"
#include "Platform/ScreenGrab/ScreenGrabber.h"
#include "support/PrivateXServer.h"
#include "support/RenderedText.h"
#include "support/TaskRunner.h"
#include "support/XTestClient.h"

#include "Platform/PlatformLayers.h"
#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

// A window that shows a known picture at a known place on the X screen.
class PictureWindow : public QWidget {
public:
    PictureWindow(QImage picture, QPoint position)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint)
        , m_picture(std::move(picture)) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(QRect(position, m_picture.size() / m_picture.devicePixelRatio()));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(rect(), m_picture);
    }

private:
    QImage m_picture;
};

::Display* xDisplay() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

QImage stripes(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const QColor colours[] = {QColor(220, 40, 40), QColor(40, 200, 60), QColor(30, 60, 210),
                              QColor(250, 250, 250), QColor(10, 10, 10)};
    for (int x = 0; x < size.width(); x += 20) {
        painter.fillRect(QRect(x, 0, 20, size.height()), colours[(x / 20) % 5]);
    }
    painter.fillRect(QRect(0, size.height() / 2, size.width(), 3), QColor(255, 200, 0));
    return image;
}

bool samePixels(const QImage& a, const QImage& b, QString* where) {
    if (a.size() != b.size()) {
        *where = QStringLiteral("size %1x%2 vs %3x%4")
                     .arg(a.width())
                     .arg(a.height())
                     .arg(b.width())
                     .arg(b.height());
        return false;
    }
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            if (x.pixel(column, row) != y.pixel(column, row)) {
                *where = QStringLiteral("pixel %1,%2: %3 vs %4")
                             .arg(column)
                             .arg(row)
                             .arg(QColor(x.pixel(column, row)).name())
                             .arg(QColor(y.pixel(column, row)).name());
                return false;
            }
        }
    }
    return true;
}

} // namespace

// Capture, selection and recognition on a real X server (Xvfb, 800 by 600,
// no compositor, no window manager).
class TestScreenCaptureX11 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(xDisplay());
        PlatformLayers::setScreenGrabber(makeX11ScreenGrabber());
    }

    void cleanupTestCase() { PlatformLayers::setScreenGrabber(nullptr); }

    void capturesWhatAWindowShows() {
        const QImage picture = stripes(QSize(600, 160));
        PictureWindow window(picture, QPoint(100, 80));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QImage captured;
        QString where;
        // The window's pixels reach the screen a moment after it is exposed.
        QTRY_VERIFY2_WITH_TIMEOUT(
            (captured = runTask(ScreenCaptureService::capture(QRectF(100, 80, 600, 160))),
             samePixels(captured, picture, &where)),
            qPrintable(where), 10000);

        // A part of it, at a fractional position: whole pixels from the
        // truncated origin.
        const QImage part = runTask(ScreenCaptureService::capture(QRectF(150.6, 100, 80.9, 40)));
        QVERIFY2(samePixels(part, picture.copy(50, 20, 80, 40), &where), qPrintable(where));
    }

    void rectanglesAtTheEdgeAndOutside() {
        const QImage clipped = runTask(ScreenCaptureService::capture(QRectF(720, 500, 200, 200)));
        QCOMPARE(clipped.size(), QSize(80, 100));
        const QImage sliver = runTask(ScreenCaptureService::capture(QRectF(799, 10, 30, 30)));
        QCOMPARE(sliver.size(), QSize(2, 30));
        try {
            runTask(ScreenCaptureService::capture(QRectF(900, 100, 200, 200)));
            QFAIL("captured outside the screen");
        } catch (const OCREngineError& error) {
            QCOMPARE(error.description(), QStringLiteral("无法读取截图图像。"));
        }
    }

    // Without a compositor the screen is pictured once, before the overlay,
    // and the region cut from that picture: the very pixels a read of the
    // unchanged screen gives.
    void stillCutIsWhatTheScreenShows_data() {
        QTest::addColumn<QRectF>("rect");
        QTest::newRow("the window") << QRectF(100, 80, 600, 160);
        QTest::newRow("fractional origin and size") << QRectF(150.6, 100.2, 80.9, 40.5);
        QTest::newRow("past the screen's edge") << QRectF(720, 500, 200, 200);
        QTest::newRow("one point of overlap") << QRectF(799, 10, 30, 30);
    }

    void stillCutIsWhatTheScreenShows() {
        QFETCH(QRectF, rect);
        const QImage picture = stripes(QSize(600, 160));
        PictureWindow window(picture, QPoint(100, 80));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QString where;
        QTRY_VERIFY2_WITH_TIMEOUT(
            samePixels(runTask(ScreenCaptureService::capture(QRectF(100, 80, 600, 160))), picture,
                       &where),
            qPrintable(where), 10000);

        const ScreenCaptureService::StillScreens still =
            runTask(ScreenCaptureService::stillScreens());
        QCOMPARE(still.pictures.size(), 1);
        const QImage cut = ScreenCaptureService::capture(rect, still);
        const QImage read = runTask(ScreenCaptureService::capture(rect));
        QVERIFY2(samePixels(cut, read, &where), qPrintable(where));
    }

    // The main road's first half: known text on screen, captured by its
    // rectangle and recognised with the real detector.
    void recognisesCapturedText() {
        const RenderedText::Sample& mixed = RenderedText::samples().last();
        const RenderedText::Page page = RenderedText::render(mixed.lines, mixed.family, 18, false);
        PictureWindow window(page.image, QPoint(100, 300));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QString where;
        const QRectF rect(100, 300, page.image.width(), page.image.height());
        QTRY_VERIFY2_WITH_TIMEOUT(
            samePixels(runTask(ScreenCaptureService::capture(rect)), page.image, &where),
            qPrintable(where), 10000);

        VisionOCREngine engine(VisionOCREngine::defaultRecognitionLanguages(),
                               &TranslationService::detectLanguage);
        const QImage captured = runTask(ScreenCaptureService::capture(rect));
        const OCRResult result = runTask(engine.recognize(captured));
        QCOMPARE(result.paragraphs.size(), mixed.lines.size());
        const double rate = RenderedText::characterErrorRate(mixed.lines.join(QLatin1Char('\n')),
                                                             result.fullText());
        QVERIFY2(rate <= 0.05, qPrintable(result.fullText()));
        QCOMPARE(result.detectedLanguage, QStringLiteral("zh-Hans"));
        // Top to bottom, boxes with their origin at the image's bottom left.
        for (qsizetype i = 1; i < result.paragraphs.size(); ++i) {
            QVERIFY(result.paragraphs[i].normalizedBoundingBox.y() <
                    result.paragraphs[i - 1].normalizedBoundingBox.y());
        }
    }

    // Without a compositor the overlay shows the frozen screen, dimmed; the
    // keyboard grab brings Esc to it while another window has the focus.
    void escReachesTheOverlayThroughTheGrab() {
        const QImage picture = stripes(QSize(400, 200));
        PictureWindow window(picture, QPoint(40, 40));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QString where;
        QTRY_VERIFY2_WITH_TIMEOUT(
            samePixels(runTask(ScreenCaptureService::capture(QRectF(40, 40, 400, 200))), picture,
                       &where),
            qPrintable(where), 10000);

        CaptureController controller;
        bool cancelled = false;
        QStringList failures;
        controller.begin([&](CaptureController::Result result) {
            if (std::holds_alternative<CaptureController::Selection>(result)) {
                return;
            }
            try {
                std::rethrow_exception(std::get<std::exception_ptr>(result));
            } catch (const CancellationError&) {
                cancelled = true;
            } catch (const ZeltoError& error) {
                failures.append(error.description());
            }
        });
        QCOMPARE(controller.overlayWindows().size(), 1);
        // The controller deletes its overlays once the request ends.
        const QPointer<CaptureOverlayWindow> overlay = controller.overlayWindows().first();
        QVERIFY(QTest::qWaitForWindowExposed(overlay));
        QVERIFY(overlay->overlayView()->hasFrozenScreen());
        QTRY_COMPARE_WITH_TIMEOUT(overlay->overlayView()->fadeProgress(), 1.0, 5000);

        // The overlay on screen: the picture, dimmed by black at 0.32.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QImage shown =
                    runTask(ScreenCaptureService::capture(QRectF(40, 40, 400, 200)));
                const QColor red = shown.pixelColor(5, 10);
                return qAbs(red.red() - 150) <= 3 && qAbs(red.green() - 27) <= 3;
            }(),
            10000);

        QTest::qWait(200); // the grab has been retried by now if it had to be
        QVERIFY(failures.isEmpty());
        // Another program's window takes the focus: the keys still come to
        // the overlay.
        XTestClient other;
        QVERIFY(other.isOpen());
        other.takeFocus(450, 500, 300, 40);
        QTest::qWait(100);
        other.tap({XK_Escape});
        QTRY_VERIFY_WITH_TIMEOUT(cancelled, 5000);
        QVERIFY(overlay.isNull() || !overlay->isVisible());
    }

    // A drag made with the X server's pointer, as a person makes it.
    void dragWithThePointer() {
        CaptureController controller;
        std::optional<QRectF> answer;
        controller.begin([&](CaptureController::Result result) {
            if (const auto* selection = std::get_if<CaptureController::Selection>(&result)) {
                answer = selection->rect;
            }
        });
        // The controller deletes its overlays once the request ends.
        const QPointer<CaptureOverlayWindow> overlay = controller.overlayWindows().first();
        QVERIFY(QTest::qWaitForWindowExposed(overlay));
        XTestClient pointer;
        QVERIFY(pointer.isOpen());
        for (const QPoint point : {QPoint(300, 200), QPoint(420, 260), QPoint(520, 330)}) {
            pointer.movePointer(point.x(), point.y());
            QTest::qWait(30);
            if (point == QPoint(300, 200)) {
                pointer.pressButton();
                QTest::qWait(30);
            }
        }
        pointer.releaseButton();
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 5000);
        QCOMPARE(*answer, QRectF(300, 200, 220, 130));
        QVERIFY(overlay.isNull() || !overlay->isVisible());
    }
};

// An X server of its own: overlays, keyboard grabs and the pointer would
// otherwise meet those of other tests on the shared display.
ZELTO_PRIVATE_X_TEST_MAIN(TestScreenCaptureX11)
#include "tst_screencapture_x11.moc"
