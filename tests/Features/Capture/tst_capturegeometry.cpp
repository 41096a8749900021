#include "Features/Capture/CaptureGeometry.h"

#include <QTest>

#include <optional>

// The geometry of region selection. Rectangles in "up" coordinates (origin
// bottom-left, y upward) are the overlay's; capture rectangles have their
// origin at the primary screen's top-left corner, y downward.
class TestCaptureGeometry : public QObject {
    Q_OBJECT

private slots:
    void selectionRect_data() {
        QTest::addColumn<QPointF>("a");
        QTest::addColumn<QPointF>("b");
        QTest::addColumn<QRectF>("expected");
        QTest::newRow("down-right")
            << QPointF(10, 20) << QPointF(110, 70) << QRectF(10, 20, 100, 50);
        QTest::newRow("up-left") << QPointF(110, 70) << QPointF(10, 20) << QRectF(10, 20, 100, 50);
        QTest::newRow("crossed") << QPointF(110, 20) << QPointF(10, 70) << QRectF(10, 20, 100, 50);
        QTest::newRow("same point") << QPointF(5, 5) << QPointF(5, 5) << QRectF(5, 5, 0, 0);
        QTest::newRow("past the edge")
            << QPointF(-30, 10) << QPointF(20, -5) << QRectF(-30, -5, 50, 15);
    }

    void selectionRect() {
        QFETCH(QPointF, a);
        QFETCH(QPointF, b);
        QFETCH(QRectF, expected);
        QCOMPARE(CaptureGeometry::selectionRect(a, b), expected);
    }

    void fourPointRule_data() {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("5 by 5") << QSizeF(5, 5) << true;
        QTest::newRow("5 by 4") << QSizeF(5, 4) << false;
        QTest::newRow("4 by 5") << QSizeF(4, 5) << false;
        QTest::newRow("4 by 4") << QSizeF(4, 4) << false;
        QTest::newRow("just over 4") << QSizeF(4.01, 4.01) << true;
        QTest::newRow("a click") << QSizeF(0, 0) << false;
        QTest::newRow("a wide line") << QSizeF(800, 3) << false;
    }

    void fourPointRule() {
        QFETCH(QSizeF, size);
        QFETCH(bool, accepted);
        QCOMPARE(CaptureGeometry::isAcceptedSelection(QRectF(QPointF(100, 100), size)), accepted);
    }

    void sizeLabelText_data() {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole") << QSizeF(320, 180) << QStringLiteral("320 \u00D7 180");
        QTest::newRow("truncated, not rounded")
            << QSizeF(320.99, 180.5) << QStringLiteral("320 \u00D7 180");
        QTest::newRow("nothing dragged yet") << QSizeF(0, 0) << QStringLiteral("0 \u00D7 0");
        QTest::newRow("under one") << QSizeF(0.7, 4.999) << QStringLiteral("0 \u00D7 4");
    }

    void sizeLabelText() {
        QFETCH(QSizeF, size);
        QFETCH(QString, expected);
        QCOMPARE(CaptureGeometry::sizeLabelText(QRectF(QPointF(3, 4), size)), expected);
    }

    // A view 1000 by 800 points and a label text 50.2 points wide: the
    // label is 67 by 22.
    void sizeLabelPlacement_data() {
        QTest::addColumn<QRectF>("selection");
        QTest::addColumn<QRectF>("expected");
        QTest::newRow("8 points below the selection")
            << QRectF(100, 300, 200, 100) << QRectF(100, 270, 67, 22);
        QTest::newRow("bottom edge 42 points up: still below")
            << QRectF(100, 42, 200, 100) << QRectF(100, 12, 67, 22);
        QTest::newRow("bottom edge under 42 points up: 8 points above")
            << QRectF(100, 41, 200, 100) << QRectF(100, 149, 67, 22);
        QTest::newRow("above, but 12 points below the top at the most")
            << QRectF(100, 10, 200, 785) << QRectF(100, 766, 67, 22);
        QTest::newRow("near the right edge: ends 12 points inside it")
            << QRectF(980, 300, 15, 100) << QRectF(921, 270, 67, 22);
        QTest::newRow("near the left edge: 12 points inside it")
            << QRectF(3, 300, 200, 100) << QRectF(12, 270, 67, 22);
        QTest::newRow("selection past the left edge")
            << QRectF(-40, 300, 200, 100) << QRectF(12, 270, 67, 22);
    }

    void sizeLabelPlacement() {
        QFETCH(QRectF, selection);
        QFETCH(QRectF, expected);
        QCOMPARE(
            CaptureGeometry::sizeLabelFrame(selection, QRectF(0, 0, 1000, 800), QSizeF(50.2, 13)),
            expected);
    }

    void hintLayout_data() {
        QTest::addColumn<QSizeF>("keySize");
        QTest::addColumn<double>("badgeWidth");
        QTest::newRow("badge from the key text") << QSizeF(18.2, 13) << 31.0;
        QTest::newRow("badge at least 30") << QSizeF(10, 13) << 30.0;
    }

    void hintLayout() {
        QFETCH(QSizeF, keySize);
        QFETCH(double, badgeWidth);
        const QSizeF title(75.3, 16);
        const CaptureGeometry::HintLayout layout =
            CaptureGeometry::hintLayout(QRectF(0, 0, 1000, 800), title, keySize);
        const double width = 76 + badgeWidth + 44;
        QCOMPARE(layout.pill, QRectF(500 - width / 2, 740, width, 36));
        // The pill's top edge 24 points below the view's top.
        QCOMPARE(layout.pill.y() + layout.pill.height(), 776.0);
        QCOMPARE(layout.titleOrigin, QPointF(layout.pill.x() + 14, 758 - 8));
        QCOMPARE(layout.badge,
                 QRectF(layout.pill.x() + width - badgeWidth - 10, 748, badgeWidth, 20));
        QCOMPARE(layout.keyOrigin, QPointF(layout.badge.center().x() - keySize.width() / 2,
                                           758 - keySize.height() / 2));
    }

    // From a rectangle dragged on an overlay to the capture's coordinates,
    // for screens laid out around the primary (Qt's global geometry).
    void overlayToCapture_data() {
        QTest::addColumn<QRectF>("primary");
        QTest::addColumn<QRectF>("screen");
        QTest::addColumn<QRectF>("viewRect"); // up coordinates of the overlay
        QTest::addColumn<QRectF>("expected");

        const QRectF primary(0, 0, 1440, 900);
        QTest::newRow("primary 900 high: view y 100 to 300 is y 600")
            << primary << primary << QRectF(10, 100, 50, 200) << QRectF(10, 600, 50, 200);
        QTest::newRow("second screen on the right, lower")
            << QRectF(0, 0, 1000, 900) << QRectF(1000, 100, 800, 600) << QRectF(10, 530, 100, 50)
            << QRectF(1010, 120, 100, 50);
        QTest::newRow("screen above the primary")
            << primary << QRectF(200, -768, 1024, 768) << QRectF(0, 0, 10, 10)
            << QRectF(200, -10, 10, 10);
        QTest::newRow("screen left of the primary")
            << primary << QRectF(-1280, 0, 1280, 1024) << QRectF(0, 1014, 10, 10)
            << QRectF(-1280, 0, 10, 10);
        QTest::newRow("primary not at the origin of the desktop")
            << QRectF(1920, 0, 1920, 1080) << QRectF(0, 0, 1920, 1080) << QRectF(100, 980, 50, 50)
            << QRectF(-1820, 50, 50, 50);
        QTest::newRow("dragged past the screen's edge")
            << primary << primary << QRectF(-20, -30, 100, 100) << QRectF(-20, 830, 100, 100);
    }

    void overlayToCapture() {
        QFETCH(QRectF, primary);
        QFETCH(QRectF, screen);
        QFETCH(QRectF, viewRect);
        QFETCH(QRectF, expected);
        const QRectF frame = CaptureGeometry::upFrame(screen, primary);
        const QRectF global = CaptureGeometry::viewToGlobalUp(viewRect, frame);
        QCOMPARE(CaptureGeometry::upToCapture(global, primary.height()), expected);

        // The same rectangle through Qt's own coordinates: the window's
        // position plus the widget rectangle, relative to the primary.
        const QRectF widget = CaptureGeometry::toWidget(viewRect, screen.height());
        QCOMPARE(widget.translated(screen.topLeft() - primary.topLeft()), expected);
    }

    void withoutScreensNothingIsConverted() {
        const QRectF rect(10, 20, 30, 40);
        QCOMPARE(CaptureGeometry::upToCapture(rect, std::nullopt), rect);
    }

    void widgetPoints() {
        QCOMPARE(CaptureGeometry::fromWidget(QPointF(15, 0), 600), QPointF(15, 600));
        QCOMPARE(CaptureGeometry::fromWidget(QPointF(15, 600), 600), QPointF(15, 0));
        QCOMPARE(CaptureGeometry::fromWidget(QPointF(15, 650), 600), QPointF(15, -50));
    }
};

QTEST_APPLESS_MAIN(TestCaptureGeometry)
#include "tst_capturegeometry.moc"
