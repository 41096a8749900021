#include "Core/Theme/FloatingPanel.h"
#include "support/FakeSystemAppearance.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <memory>

class TestFloatingPanel : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScopedFakeAppearance> m_appearance;

private slots:
    void init() { m_appearance = std::make_unique<ScopedFakeAppearance>(); }
    void cleanup() { m_appearance.reset(); }

    void shapeByCompositor_data() {
        QTest::addColumn<bool>("compositor");
        QTest::addColumn<bool>("shadow");
        QTest::addColumn<int>("margin");
        QTest::newRow("compositor, shadow") << true << true << FloatingPanel::shadowMargin;
        QTest::newRow("compositor, no shadow") << true << false << 0;
        QTest::newRow("no compositor, shadow asked") << false << true << 0;
        QTest::newRow("no compositor") << false << false << 0;
    }
    void shapeByCompositor() {
        QFETCH(bool, compositor);
        QFETCH(bool, shadow);
        QFETCH(int, margin);
        (*m_appearance)->setCompositor(compositor, false);
        QWidget window(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        auto* shape = new FloatingPanel(&window, 16.0, shadow);
        QWidget face(&window);
        window.resize(shape->windowSize(QSize(520, 460)));
        face.setGeometry(shape->faceRect().toRect());
        shape->applyShadow(&face);
        window.show();

        QCOMPARE(window.testAttribute(Qt::WA_TranslucentBackground), compositor);
        QCOMPARE(shape->castsShadow(), shadow);
        QCOMPARE(shape->showsShadow(), shadow && compositor);
        QCOMPARE(shape->margins(), QMargins(margin, margin, margin, margin));
        QCOMPARE(face.geometry(), QRect(margin, margin, 520, 460));
        QCOMPARE(qobject_cast<QGraphicsDropShadowEffect*>(face.graphicsEffect()) != nullptr,
                 shadow && compositor);

        const QRegion mask = window.mask();
        if (compositor) {
            // Translucent corners need no cut.
            QVERIFY(mask.isEmpty());
            return;
        }
        // Cut to the rounded face: the corners are outside, the edges' middles inside.
        QVERIFY(!mask.contains(QPoint(0, 0)));
        QVERIFY(!mask.contains(QPoint(519, 459)));
        QVERIFY(!mask.contains(QPoint(2, 457)));
        QVERIFY(mask.contains(QPoint(260, 0)));
        QVERIFY(mask.contains(QPoint(0, 230)));
        QVERIFY(mask.contains(QPoint(16, 16)));
    }

    void cutFollowsTheWindowSize() {
        (*m_appearance)->setCompositor(false, false);
        QWidget window(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        auto* shape = new FloatingPanel(&window, 18.0, false);
        window.show();
        QSignalSpy changed(shape, &FloatingPanel::faceChanged);
        window.resize(540, 150);
        QVERIFY(changed.count() >= 1);
        QCOMPARE(window.mask().boundingRect(), QRect(0, 0, 540, 150));
        window.resize(580, 560);
        QCOMPARE(window.mask().boundingRect(), QRect(0, 0, 580, 560));
        QVERIFY(!window.mask().contains(QPoint(579, 0)));
        QVERIFY(window.mask().contains(QPoint(290, 559)));
    }

    void shadowTurnedOnGivesItRoom() {
        (*m_appearance)->setCompositor(true, false);
        QWidget window(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        auto* shape = new FloatingPanel(&window, 18.0, false);
        QWidget face(&window);
        QSignalSpy changed(shape, &FloatingPanel::faceChanged);
        shape->setCastsShadow(true);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(shape->windowSize(QSize(580, 560)), QSize(580 + 32, 560 + 32));
        shape->applyShadow(&face);
        QVERIFY(qobject_cast<QGraphicsDropShadowEffect*>(face.graphicsEffect()) != nullptr);

        shape->setCastsShadow(false);
        shape->applyShadow(&face);
        QCOMPARE(face.graphicsEffect(), nullptr);
        QCOMPARE(shape->margins(), QMargins());
    }

    // A clear panel whose face is a smaller bar: the cut follows the bar.
    void faceInsetsCutToTheSmallerFace() {
        (*m_appearance)->setCompositor(false, false);
        QWidget window(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        auto* shape = new FloatingPanel(&window, 15.0, false);
        window.resize(540, 150);
        window.show();
        QSignalSpy changed(shape, &FloatingPanel::faceChanged);
        shape->setFaceInsets(QMargins(24, 51, 24, 51));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(shape->faceRect(), QRectF(24, 51, 492, 48));
        QCOMPARE(window.mask().boundingRect(), QRect(24, 51, 492, 48));
        QVERIFY(window.mask().contains(QPoint(270, 75)));
        QVERIFY(!window.mask().contains(QPoint(270, 20)));
        QVERIFY(!window.mask().contains(QPoint(25, 52)));

        shape->setFaceInsets(QMargins());
        QCOMPARE(window.mask().boundingRect(), QRect(0, 0, 540, 150));
    }

    // The shadow a window paints itself: around and below the face, never
    // on it, and only where it shows.
    void paintedShadowLeavesTheFaceClear_data() {
        QTest::addColumn<bool>("compositor");
        QTest::addColumn<bool>("shadow");
        QTest::newRow("compositor, shadow") << true << true;
        QTest::newRow("compositor, no shadow") << true << false;
        QTest::newRow("no compositor") << false << true;
    }
    void paintedShadowLeavesTheFaceClear() {
        QFETCH(bool, compositor);
        QFETCH(bool, shadow);
        (*m_appearance)->setCompositor(compositor, false);
        QWidget window(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        auto* shape = new FloatingPanel(&window, 18.0, shadow);
        window.resize(shape->windowSize(QSize(300, 200)));
        // Room below the window too, where nothing may be painted.
        QImage image(window.size() + QSize(0, 40), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            shape->paintShadow(painter);
        }
        const QRect face = shape->faceRect().toRect();
        const bool shows = compositor && shadow;
        // Just below the face's bottom edge, the shadow falls downwards.
        const QPoint below(face.center().x(), face.bottom() + 4);
        QCOMPARE(image.pixelColor(below).alpha() > 20, shows);
        QCOMPARE(image.pixelColor(face.center()).alpha(), 0);
        QCOMPARE(image.pixelColor(face.left() + 20, face.top() + 2).alpha(), 0);
    }
};

QTEST_MAIN(TestFloatingPanel)
#include "tst_floatingpanel.moc"
