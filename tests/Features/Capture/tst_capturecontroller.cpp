#include "Features/Capture/CaptureController.h"

#include "Core/Error.h"
#include "Features/Capture/CaptureOverlayView.h"
#include "Features/Capture/CaptureOverlayWindow.h"
#include "Features/Capture/ScreenCaptureService.h"
#include "Features/OCR/OCREngineError.h"
#include "Features/Settings/SettingsWindowController.h"
#include "Features/Toast/ToastWindow.h"
#include "support/FakeScreenGrabber.h"
#include "support/OffscreenScreens.h"
#include "support/TestEnvironment.h"
#include "support/ToastProbe.h"
#include "support/WidgetRendering.h"

#include "Platform/PlatformLayers.h"
#include <QApplication>
#include <QBackingStore>
#include <QCoroTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <QTest>

#include <optional>

Q_DECLARE_METATYPE(QRectF)

namespace {

// The answers a request gave.
struct Answers {
    QList<QRectF> rects;
    // The still screens each selection carried.
    QList<ScreenCaptureService::StillScreens> stills;
    QStringList failures; // descriptions
    QList<bool> cancelled;
    // Whether every overlay was already ordered out when the answer came.
    QList<bool> overlaysGoneFirst;
};

CaptureController::Completion recorder(Answers& answers, const CaptureController& controller) {
    return [&answers, &controller](CaptureController::Result result) {
        bool gone = true;
        for (const auto& window : controller.overlayWindows()) {
            gone = gone && (!window || !window->isVisible());
        }
        answers.overlaysGoneFirst.append(gone);
        if (const auto* selection = std::get_if<CaptureController::Selection>(&result)) {
            answers.rects.append(selection->rect);
            answers.stills.append(selection->still);
            return;
        }
        try {
            std::rethrow_exception(std::get<std::exception_ptr>(result));
        } catch (const CancellationError&) {
            answers.cancelled.append(true);
        } catch (const ZeltoError& error) {
            answers.failures.append(error.description());
        }
    };
}

void send(QWidget* view, QEvent::Type type, QPointF point, Qt::MouseButton button,
          Qt::MouseButtons buttons) {
    QMouseEvent event(type, point, view->mapToGlobal(point), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

void press(QWidget* view, QPointF point) {
    send(view, QEvent::MouseButtonPress, point, Qt::LeftButton, Qt::LeftButton);
}
void moveTo(QWidget* view, QPointF point) {
    send(view, QEvent::MouseMove, point, Qt::NoButton, Qt::LeftButton);
}
void release(QWidget* view, QPointF point) {
    send(view, QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton);
}

void drag(QWidget* view, QPointF from, QPointF to) {
    press(view, from);
    moveTo(view, (from + to) / 2);
    moveTo(view, to);
    release(view, to);
}

CaptureOverlayView* viewOn(const CaptureController& controller, int screen) {
    return controller.overlayWindows().value(screen)->overlayView();
}

// The regions a widget repaints while it is watched.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* widget)
        : m_widget(widget) {
        widget->installEventFilter(this);
    }
    ~PaintRecorder() override {
        if (m_widget) {
            m_widget->removeEventFilter(this);
        }
    }
    QRegion region;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_widget && event->type() == QEvent::Paint) {
            region |= static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }

private:
    QPointer<QWidget> m_widget;
};

// What the window's backing store holds: what the screen shows.
QImage shownOnScreen(QWidget* window) {
    auto* image = dynamic_cast<QImage*>(window->backingStore()->paintDevice());
    return image ? *image : QImage();
}

// The view drawn whole, at the density of what the screen shows (over
// black where that has no alpha channel).
QImage drawnWhole(QWidget* view, const QImage& shown) {
    const QImage whole = renderWidget(*view, Qt::transparent, shown.devicePixelRatio());
    if (shown.hasAlphaChannel()) {
        return whole;
    }
    QImage opaque(whole.size(), QImage::Format_RGB32);
    opaque.setDevicePixelRatio(whole.devicePixelRatio());
    opaque.fill(Qt::black);
    QPainter painter(&opaque);
    painter.drawImage(0, 0, whole);
    return opaque;
}

bool sameImage(const QImage& a, const QImage& b, QString* where) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (x.size() != y.size()) {
        *where = QStringLiteral("size %1x%2 vs %3x%4")
                     .arg(x.width())
                     .arg(x.height())
                     .arg(y.width())
                     .arg(y.height());
        return false;
    }
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column) {
            if (qAbs(qRed(p[column]) - qRed(q[column])) > 1 ||
                qAbs(qGreen(p[column]) - qGreen(q[column])) > 1 ||
                qAbs(qBlue(p[column]) - qBlue(q[column])) > 1 ||
                qAbs(qAlpha(p[column]) - qAlpha(q[column])) > 1) {
                *where = QStringLiteral("pixel %1,%2: %3 vs %4")
                             .arg(column)
                             .arg(row)
                             .arg(QColor::fromRgba(p[column]).name(QColor::HexArgb))
                             .arg(QColor::fromRgba(q[column]).name(QColor::HexArgb));
                return false;
            }
        }
    }
    return true;
}

} // namespace

// Region selection on the offscreen platform with two screens: A (primary,
// 1000 by 900 at the origin) and B (800 by 600 to its right, 100 points
// lower, at a device-pixel ratio of 2).
class TestCaptureController : public QObject {
    Q_OBJECT

    std::shared_ptr<FakeScreenGrabber> m_grabber;

private slots:
    void init() {
        m_grabber = std::make_shared<FakeScreenGrabber>();
        PlatformLayers::setScreenGrabber(m_grabber);
    }

    void cleanup() { PlatformLayers::setScreenGrabber(nullptr); }

    void theScreens() {
        const QList<QScreen*> screens = QGuiApplication::screens();
        QCOMPARE(screens.size(), 2);
        QCOMPARE(screens[0]->geometry(), QRect(0, 0, 1000, 900));
        QCOMPARE(screens[1]->geometry(), QRect(1000, 100, 800, 600));
    }

    void opensOneOverlayPerScreenAndFadesIn() {
        CaptureController controller;
        Answers answers;
        bool settingsHidden = false;
        controller.setOwnWindowHider([&] {
            [&] {
                QVERIFY(controller.overlayWindows().isEmpty());
            }();
            settingsHidden = true;
            return false;
        });
        controller.begin(recorder(answers, controller));
        QVERIFY(settingsHidden);
        QVERIFY(controller.isOpen());
        const auto& windows = controller.overlayWindows();
        QCOMPARE(windows.size(), 2);
        const QList<QScreen*> screens = QGuiApplication::screens();
        for (int i = 0; i < 2; ++i) {
            CaptureOverlayWindow* window = windows[i];
            QVERIFY(window->isVisible());
            QCOMPARE(window->geometry(), screens[i]->geometry());
            QCOMPARE(window->screen(), screens[i]);
            QVERIFY(window->windowFlags().testFlag(Qt::FramelessWindowHint));
            QVERIFY(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            QVERIFY(window->windowFlags().testFlag(Qt::BypassWindowManagerHint));
            QCOMPARE(window->overlayView()->cursor().shape(), Qt::CrossCursor);
            QCOMPARE(window->overlayView()->fadeProgress(), 0.0);
            QVERIFY(!window->overlayView()->hasFrozenScreen());
        }
        // 0.16 s of fade: generously waited for.
        QTRY_COMPARE_WITH_TIMEOUT(viewOn(controller, 0)->fadeProgress(), 1.0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(viewOn(controller, 1)->fadeProgress(), 1.0, 5000);
        QVERIFY(answers.rects.isEmpty() && answers.failures.isEmpty());
    }

    // By default the settings window and the notice are ordered out first:
    // they would stand between the user and the screen, and in its still
    // picture.
    void ordersItsOwnWindowsOut() {
        TestEnvironment environment;
        SettingsWindowController::shared().show();
        QPointer<QWidget> settings = SettingsWindowController::shared().window();
        QVERIFY(settings && settings->isVisible());
        ToastProbe toast;
        ToastWindow::show(QStringLiteral("识别结果已复制"), QStringLiteral("checkmark"));
        QCOMPARE(toast.message(), QStringLiteral("识别结果已复制"));
        CaptureController controller;
        QList<bool> ownWindowsShownWhenPictured;
        controller.setStillPicture([&]() -> QCoro::Task<ScreenCaptureService::StillScreens> {
            ownWindowsShownWhenPictured.append((settings && settings->isVisible()) ||
                                               toast.message().has_value());
            co_return ScreenCaptureService::StillScreens{};
        });
        Answers answers;
        controller.begin(recorder(answers, controller));
        QVERIFY(!settings->isVisible());
        QVERIFY(settings);
        QCOMPARE(toast.message(), std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(controller.overlayWindows().size(), 2, 5000);
        QCOMPARE(ownWindowsShownWhenPictured, QList<bool>{false});
        QTest::keyClick(viewOn(controller, 0), Qt::Key_Escape);
        QCOMPARE(answers.cancelled, QList<bool>{true});
    }

    void dragOnEitherScreen_data() {
        QTest::addColumn<int>("screen");
        QTest::addColumn<QPointF>("from"); // widget coordinates of that overlay
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<QRectF>("expected");
        QTest::newRow("primary") << 0 << QPointF(100, 200) << QPointF(420, 380)
                                 << QRectF(100, 200, 320, 180);
        QTest::newRow("primary, dragged up and left")
            << 0 << QPointF(420, 380) << QPointF(100, 200) << QRectF(100, 200, 320, 180);
        QTest::newRow("second screen")
            << 1 << QPointF(10, 20) << QPointF(110, 70) << QRectF(1010, 120, 100, 50);
        QTest::newRow("second screen, past its left edge")
            << 1 << QPointF(50, 50) << QPointF(-30, 90) << QRectF(970, 150, 80, 40);
        QTest::newRow("exactly 5 by 5")
            << 0 << QPointF(10, 10) << QPointF(15, 15) << QRectF(10, 10, 5, 5);
    }

    void dragOnEitherScreen() {
        QFETCH(int, screen);
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(QRectF, expected);
        CaptureController controller;
        Answers answers;
        controller.begin(recorder(answers, controller));
        drag(viewOn(controller, screen), from, to);
        QCOMPARE(answers.rects, QList<QRectF>{expected});
        QCOMPARE(answers.overlaysGoneFirst, QList<bool>{true});
        QVERIFY(!controller.isOpen());
        QVERIFY(controller.overlayWindows().isEmpty());
    }

    // A release of 4 points or less either way starts over on the same
    // overlays; the other screen keeps its hint throughout.
    void smallReleasesStartOver_data() {
        QTest::addColumn<QPointF>("to");
        QTest::newRow("a click") << QPointF(300, 300);
        QTest::newRow("5 by 4") << QPointF(305, 304);
        QTest::newRow("4 by 5") << QPointF(304, 305);
        QTest::newRow("long but flat") << QPointF(700, 302);
    }

    void smallReleasesStartOver() {
        QFETCH(QPointF, to);
        CaptureController controller;
        Answers answers;
        controller.begin(recorder(answers, controller));
        CaptureOverlayView* view = viewOn(controller, 0);

        press(view, QPointF(300, 300));
        // Both points at the press: the selection (0 × 0) replaces the hint.
        QCOMPARE(view->startPoint(), view->currentPoint());
        QVERIFY(view->startPoint().has_value());
        QVERIFY(!viewOn(controller, 1)->startPoint());
        moveTo(view, to);
        release(view, to);

        QVERIFY(answers.rects.isEmpty() && answers.failures.isEmpty() &&
                answers.cancelled.isEmpty());
        QVERIFY(!view->startPoint() && !view->currentPoint());
        QVERIFY(controller.isOpen());
        QCOMPARE(controller.overlayWindows().size(), 2);
        QVERIFY(controller.overlayWindows()[0]->isVisible());

        // The next drag on the same overlays is answered.
        drag(view, QPointF(300, 300), QPointF(360, 340));
        QCOMPARE(answers.rects, QList<QRectF>{QRectF(300, 300, 60, 40)});
    }

    void otherButtonsDoNothing() {
        CaptureController controller;
        Answers answers;
        controller.begin(recorder(answers, controller));
        CaptureOverlayView* view = viewOn(controller, 0);
        send(view, QEvent::MouseButtonPress, QPointF(10, 10), Qt::RightButton, Qt::RightButton);
        send(view, QEvent::MouseButtonRelease, QPointF(200, 200), Qt::RightButton, Qt::NoButton);
        QVERIFY(!view->startPoint());
        QVERIFY(controller.isOpen() && answers.rects.isEmpty());
    }

    void escCancelsAtOnce() {
        CaptureController controller;
        Answers answers;
        controller.begin(recorder(answers, controller));
        const QList<QPointer<CaptureOverlayWindow>> windows = controller.overlayWindows();
        QTest::keyClick(viewOn(controller, 1), Qt::Key_A);
        QVERIFY(controller.isOpen());
        QTest::keyClick(viewOn(controller, 1), Qt::Key_Escape);
        QCOMPARE(answers.cancelled, QList<bool>{true});
        QCOMPARE(answers.overlaysGoneFirst, QList<bool>{true});
        // Ordered out at once, without a fade.
        for (const auto& window : windows) {
            QVERIFY(!window || !window->isVisible());
        }
        QVERIFY(!controller.isOpen());
        QTRY_VERIFY_WITH_TIMEOUT(!windows[0] && !windows[1], 5000);
    }

    void aSecondBeginDropsTheFirst() {
        CaptureController controller;
        Answers first;
        Answers second;
        controller.begin(recorder(first, controller));
        const QList<QPointer<CaptureOverlayWindow>> earlier = controller.overlayWindows();
        controller.begin(recorder(second, controller));
        for (const auto& window : earlier) {
            QVERIFY(!window || !window->isVisible());
        }
        QCOMPARE(controller.overlayWindows().size(), 2);
        drag(viewOn(controller, 0), QPointF(10, 10), QPointF(50, 50));
        QCOMPARE(second.rects, QList<QRectF>{QRectF(10, 10, 40, 40)});
        QVERIFY(first.rects.isEmpty() && first.failures.isEmpty() && first.cancelled.isEmpty());
    }

    void noScreenAnswersAtOnce() {
        CaptureController controller;
        controller.setScreenProvider([] { return QList<QScreen*>{}; });
        Answers answers;
        controller.begin(recorder(answers, controller));
        QCOMPARE(answers.failures, QStringList{QStringLiteral("无法读取截图图像。")});
        QVERIFY(!controller.isOpen());
        QVERIFY(controller.overlayWindows().isEmpty());
    }

    void keyboardGrabRetriedThenGivenUp() {
        CaptureController controller;
        int attempts = 0;
        controller.setKeyboardGrabber([&attempts](QWindow*) {
            ++attempts;
            return false;
        });
        Answers answers;
        controller.begin(recorder(answers, controller));
        QVERIFY(controller.isOpen());
        QTRY_COMPARE_WITH_TIMEOUT(answers.failures,
                                  QStringList{QStringLiteral("无法读取截图图像。")}, 10000);
        QCOMPARE(attempts, 20);
        QCOMPARE(answers.overlaysGoneFirst, QList<bool>{true});
        QVERIFY(!controller.isOpen());
    }

    void keyboardGrabOnALaterAttempt() {
        CaptureController controller;
        int attempts = 0;
        QWindow* grabbed = nullptr;
        controller.setKeyboardGrabber([&](QWindow* window) {
            grabbed = window;
            return ++attempts == 3;
        });
        Answers answers;
        controller.begin(recorder(answers, controller));
        QTRY_COMPARE_WITH_TIMEOUT(attempts, 3, 10000);
        QTest::qWait(300);
        QCOMPARE(attempts, 3);
        QVERIFY(controller.isOpen() && answers.failures.isEmpty());
        // The last screen's overlay is the one that holds the keyboard.
        QCOMPARE(grabbed, controller.overlayWindows().last()->windowHandle());
    }

    // Where the screens cannot be read under the overlays they are pictured
    // once, before the overlays open, and painted under the dimming: outside
    // the selection dimmed by black at 0.32, inside exactly as they were.
    // The answer carries that picture.
    void stillPictureUnderTheDimming() {
        m_grabber->translucent = false;
        m_grabber->displayList = qtScreenDisplays();
        const QColor colour(200, 100, 50);
        m_grabber->still = [colour](const ScreenGrabber::Display& display) {
            QImage image((display.frame.size() * *display.scale).toSize(), QImage::Format_RGB32);
            image.fill(colour);
            image.setDevicePixelRatio(*display.scale);
            return image;
        };
        CaptureController controller;
        Answers answers;
        controller.begin(recorder(answers, controller));
        QCOMPARE(m_grabber->stillCalls, 1);
        QCOMPARE(controller.overlayWindows().size(), 2);
        CaptureOverlayView* view = viewOn(controller, 1);
        QVERIFY(view->hasFrozenScreen());
        QVERIFY(!controller.overlayWindows()[1]->testAttribute(Qt::WA_TranslucentBackground));
        QTRY_COMPARE_WITH_TIMEOUT(view->fadeProgress(), 1.0, 5000);
        press(view, QPointF(100, 100));
        moveTo(view, QPointF(300, 250));

        const QImage shown = view->grab().toImage();
        const double ratio = shown.devicePixelRatio();
        QCOMPARE(ratio, 2.0);
        const QColor inside = shown.pixelColor(QPoint(200, 180) * ratio);
        const QColor outside = shown.pixelColor(QPoint(600, 500) * ratio);
        QCOMPARE(inside, colour);
        QVERIFY2(qAbs(outside.red() - 136) <= 2 && qAbs(outside.green() - 68) <= 2 &&
                     qAbs(outside.blue() - 34) <= 2,
                 qPrintable(outside.name()));

        release(view, QPointF(300, 250));
        QCOMPARE(answers.rects, QList<QRectF>{QRectF(1100, 200, 200, 150)});
        const ScreenCaptureService::StillScreens& still = answers.stills.front();
        QCOMPARE(still.pictures.size(), 2);
        QCOMPARE(still.pictureOf(QGuiApplication::screens()[1]).size(), QSize(1600, 1200));
        QCOMPARE(m_grabber->stillCalls, 1);
    }

    // Screens that cannot be pictured end the request with the system's
    // message before any overlay opens.
    void stillPictureFailure() {
        m_grabber->stillFailure = QStringLiteral("桌面拒绝了截图请求，或截图对话框被取消。");
        CaptureController controller;
        Answers answers;
        controller.begin(recorder(answers, controller));
        QCOMPARE(answers.failures, QStringList{*m_grabber->stillFailure});
        QVERIFY(controller.overlayWindows().isEmpty());
        QVERIFY(!controller.isOpen());
    }

    // A request replaced while its screens are being pictured never opens
    // its overlays, and the newer one answers.
    void replacedWhilePicturing() {
        CaptureController controller;
        QList<std::shared_ptr<QTimer>> pending;
        controller.setStillPicture([&]() -> QCoro::Task<ScreenCaptureService::StillScreens> {
            auto timer = std::make_shared<QTimer>();
            timer->setSingleShot(true);
            timer->start(100);
            pending.append(timer);
            co_await *timer;
            co_return ScreenCaptureService::StillScreens{};
        });
        Answers first;
        Answers second;
        controller.begin(recorder(first, controller));
        QVERIFY(controller.isOpen());
        QVERIFY(controller.overlayWindows().isEmpty());
        controller.begin(recorder(second, controller));
        QTRY_COMPARE_WITH_TIMEOUT(controller.overlayWindows().size(), 2, 5000);
        QTest::qWait(200);
        QCOMPARE(controller.overlayWindows().size(), 2);
        drag(viewOn(controller, 0), QPointF(10, 10), QPointF(50, 50));
        QCOMPARE(second.rects, QList<QRectF>{QRectF(10, 10, 40, 40)});
        QVERIFY(first.rects.isEmpty() && first.failures.isEmpty() && first.cancelled.isEmpty());
    }

    // A pointer move repaints what changes (the edges of both selections,
    // what lies between them, the size labels), never the whole screen, and
    // what the screen then shows is what a whole repaint draws: no trails,
    // even after a drag that grows, shrinks and turns over its start.
    void movesRepaintOnlyWhatChanges_data() {
        QTest::addColumn<bool>("still");
        QTest::addColumn<int>("screen");
        QTest::newRow("still picture, scale 1") << true << 0;
        QTest::newRow("still picture, scale 2") << true << 1;
        QTest::newRow("translucent, scale 1") << false << 0;
        QTest::newRow("translucent, scale 2") << false << 1;
    }

    void movesRepaintOnlyWhatChanges() {
        QFETCH(bool, still);
        QFETCH(int, screen);
        if (still) {
            m_grabber->displayList = qtScreenDisplays();
            m_grabber->still = [](const ScreenGrabber::Display& display) {
                QImage image((display.frame.size() * *display.scale).toSize(),
                             QImage::Format_RGB32);
                for (int y = 0; y < image.height(); ++y) {
                    for (int x = 0; x < image.width(); ++x) {
                        image.setPixel(x, y, qRgb(x % 251, y % 241, (x * 3 + y * 5) % 256));
                    }
                }
                image.setDevicePixelRatio(*display.scale);
                return image;
            };
        }
        CaptureController controller;
        Answers answers;
        controller.begin(recorder(answers, controller));
        CaptureOverlayWindow* window = controller.overlayWindows()[screen];
        CaptureOverlayView* view = window->overlayView();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_COMPARE_WITH_TIMEOUT(view->fadeProgress(), 1.0, 5000);
        press(view, QPointF(100, 100));
        moveTo(view, QPointF(300, 250));
        QCoreApplication::processEvents();

        PaintRecorder painted(view);
        moveTo(view, QPointF(320, 270));
        QTRY_VERIFY_WITH_TIMEOUT(!painted.region.isEmpty(), 5000);
        QCoreApplication::processEvents();
        const QRegion region = painted.region;
        // The moving corner, the two edges that move, the ends of the two
        // that stay, and the new size label.
        for (const QPoint point :
             {QPoint(300, 250), QPoint(320, 270), QPoint(310, 180), QPoint(200, 260),
              QPoint(100, 260), QPoint(310, 100), QPoint(110, 289)}) {
            QVERIFY2(
                region.contains(point),
                qPrintable(QStringLiteral("%1,%2 not repainted").arg(point.x()).arg(point.y())));
        }
        // Deep inside both selections, along the middle of the edges that
        // stay, and far from them: untouched.
        for (const QPoint point :
             {QPoint(200, 180), QPoint(150, 130), QPoint(200, 100), QPoint(100, 180),
              QPoint(600, 500), QPoint(20, 600), QPoint(700, 120)}) {
            QVERIFY2(!region.contains(point),
                     qPrintable(QStringLiteral("%1,%2 repainted").arg(point.x()).arg(point.y())));
        }
        qint64 area = 0;
        for (const QRect& part : region) {
            area += qint64(part.width()) * part.height();
        }
        QVERIFY2(area * 10 < qint64(view->width()) * view->height(),
                 qPrintable(QString::number(area)));

        // Grow, shrink, turn over the start point, then drag on.
        for (const QPointF point :
             {QPointF(500, 400), QPointF(130, 120), QPointF(40, 30), QPointF(60, 420),
              QPointF(101, 103), QPointF(450, 90), QPointF(520, 480)}) {
            moveTo(view, point);
            QCoreApplication::processEvents();
        }
        QTest::qWait(50);
        QString where;
        QImage shown = shownOnScreen(window);
        QVERIFY(!shown.isNull());
        QVERIFY2(sameImage(shown, drawnWhole(view, shown), &where), qPrintable(where));

        // A release too small brings the hint back, again without trails.
        moveTo(view, QPointF(102, 103));
        release(view, QPointF(102, 103));
        QVERIFY(!view->startPoint());
        QTest::qWait(50);
        shown = shownOnScreen(window);
        QVERIFY2(sameImage(shown, drawnWhole(view, shown), &where), qPrintable(where));
        QTest::keyClick(view, Qt::Key_Escape);
    }

    // With a compositor the overlay is transparent where the selection is,
    // and black at 0.32 elsewhere.
    void translucentOverlayPunchesTheSelection() {
        CaptureController controller;
        Answers answers;
        controller.begin(recorder(answers, controller));
        CaptureOverlayView* view = viewOn(controller, 0);
        press(view, QPointF(100, 100));
        moveTo(view, QPointF(300, 250));
        const QImage layer = view->renderOverlay();
        const double ratio = layer.devicePixelRatio();
        QCOMPARE(qAlpha(layer.pixel(QPoint(200, 180) * ratio)), 0);
        QVERIFY(qAbs(qAlpha(layer.pixel(QPoint(600, 700) * ratio)) - 82) <= 1);
        // The white outline lies on the selection's edge.
        const QColor edge = layer.pixelColor(QPoint(100, 180) * ratio);
        QVERIFY2(edge.alpha() > 82 && edge.red() > 160, qPrintable(edge.name(QColor::HexArgb)));
    }

    void destroyedWhileOpenNeverAnswers() {
        Answers answers;
        QList<QPointer<CaptureOverlayWindow>> windows;
        {
            CaptureController controller;
            controller.begin(recorder(answers, controller));
            windows = controller.overlayWindows();
        }
        QVERIFY(answers.rects.isEmpty() && answers.failures.isEmpty() &&
                answers.cancelled.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!windows[0] && !windows[1], 5000);
    }
};

int main(int argc, char* argv[]) {
    configureTwoOffscreenScreens();
    QApplication app(argc, argv);
    TestCaptureController test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_capturecontroller.moc"
