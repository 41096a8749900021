#include "Features/Capture/CaptureController.h"

#include "Core/Error.h"
#include "Features/Capture/CaptureGeometry.h"
#include "Features/Capture/CaptureOverlayView.h"
#include "Features/Capture/CaptureOverlayWindow.h"
#include "Features/OCR/OCREngineError.h"
#include "Features/Settings/SettingsWindowController.h"
#include "Features/Toast/ToastWindow.h"
#include "Platform/PlatformLayers.h"
#include "Platform/ScreenGrab/ScreenGrabber.h"

#include <QCoroTimer>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVariantAnimation>
#include <QWindow>

namespace {

constexpr int fadeMilliseconds = 160;
// The X server refuses a grab until the window is mapped, and while
// another client holds one: a second is enough for either to pass.
constexpr int grabAttempts = 20;
constexpr int grabRetryMilliseconds = 50;
// A window of ours just ordered out must have left the screen before the
// screen is pictured.
constexpr int settleMilliseconds = 140;

QEasingCurve easeOut() {
    // The ease-out timing curve of window animations: (0, 0), (0.58, 1).
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

bool grabWithTheXServer(QWindow* window) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        // No grab to take; the activated overlay receives the keys.
        return true;
    }
    return window->setKeyboardGrabEnabled(true);
}

} // namespace

CaptureController::CaptureController(QObject* parent)
    : QObject(parent)
    , m_hideOwnWindows([] {
        SettingsWindowController& settings = SettingsWindowController::shared();
        const bool settingsShown = settings.window() && settings.window()->isVisible();
        settings.hide();
        // A notice of the last capture would stay in the next one's picture.
        const bool noticeShown = ToastWindow::hide();
        return settingsShown || noticeShown;
    })
    , m_stillPicture([] { return ScreenCaptureService::stillScreens(); })
    , m_screens([] { return QGuiApplication::screens(); })
    , m_grabKeyboard(grabWithTheXServer) {
}

CaptureController::~CaptureController() {
    reset();
}

void CaptureController::setOwnWindowHider(std::function<bool()> hide) {
    m_hideOwnWindows = std::move(hide);
}

void CaptureController::setStillPicture(StillPicture still) {
    m_stillPicture = std::move(still);
}

void CaptureController::setScreenProvider(std::function<QList<QScreen*>()> screens) {
    m_screens = std::move(screens);
}

void CaptureController::setKeyboardGrabber(std::function<bool(QWindow*)> grab) {
    m_grabKeyboard = std::move(grab);
}

void CaptureController::begin(Completion completion) {
    const bool windowsWereShown = m_hideOwnWindows && m_hideOwnWindows();
    reset();
    m_completion = std::move(completion);
    open(++m_request, windowsWereShown);
}

QCoro::Task<> CaptureController::open(quint64 request, bool windowsWereShown) {
    const QPointer<CaptureController> self(this);
    const auto current = [self, request] {
        return self && self->m_request == request && self->m_completion;
    };
    if (m_screens().isEmpty()) {
        // Nothing could ever answer; the caller is waiting with its busy
        // flag set.
        finish(std::make_exception_ptr(OCREngineError::invalidImage()));
        co_return;
    }
    if (windowsWereShown) {
        QTimer settle;
        settle.setSingleShot(true);
        settle.start(settleMilliseconds);
        co_await settle;
        if (!current()) {
            co_return;
        }
    }
    // Pictured before any overlay covers them (one portal call at the
    // most); where the screens are read live this returns at once.
    ScreenCaptureService::StillScreens still;
    try {
        const StillPicture picture = m_stillPicture;
        still = co_await picture();
    } catch (...) {
        if (current()) {
            finish(std::current_exception());
        }
        co_return;
    }
    if (!current()) {
        co_return;
    }
    const QList<QScreen*> screens = m_screens();
    if (screens.isEmpty()) {
        finish(std::make_exception_ptr(OCREngineError::invalidImage()));
        co_return;
    }
    m_still = std::move(still);
    openOverlays(screens);
    // The last screen's overlay is the key window.
    grabKeyboard(request, grabAttempts);
}

void CaptureController::openOverlays(const QList<QScreen*>& screens) {
    // A still picture is painted under the dimming; otherwise the screen
    // shows through where a compositor runs.
    const bool translucent =
        m_still.isEmpty() && PlatformLayers::screenGrabber()->windowsCanBeTranslucent();
    for (qsizetype i = 0; i < screens.size(); ++i) {
        auto* window =
            new CaptureOverlayWindow(screens[i], translucent, m_still.pictureOf(screens[i]));
        CaptureOverlayView* view = window->overlayView();
        QPointer<CaptureController> controller(this);
        QPointer<CaptureOverlayWindow> weakWindow(window);
        view->onSelection = [controller, weakWindow](QRectF rect) {
            if (controller && weakWindow) {
                controller->deliver(weakWindow, rect);
            }
        };
        view->onCancel = [controller] {
            if (controller) {
                controller->cancel();
            }
        };
        m_overlayWindows.append(window);
        view->setFadeProgress(0);
        window->present();
        window->activateWindow();
        view->setFocus(Qt::OtherFocusReason);
    }

    auto* fade = new QVariantAnimation(this);
    fade->setDuration(fadeMilliseconds);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(easeOut());
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        for (const QPointer<CaptureOverlayWindow>& window : std::as_const(m_overlayWindows)) {
            if (window) {
                window->overlayView()->setFadeProgress(value.toDouble());
            }
        }
    });
    m_fade = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void CaptureController::grabKeyboard(quint64 request, int attemptsLeft) {
    if (request != m_request || !m_completion || m_overlayWindows.isEmpty()) {
        return;
    }
    CaptureOverlayWindow* window = m_overlayWindows.last();
    if (window && window->windowHandle() && m_grabKeyboard(window->windowHandle())) {
        return;
    }
    if (attemptsLeft <= 1) {
        // Never leave the user behind a dimming that Esc cannot close.
        finish(std::make_exception_ptr(OCREngineError::invalidImage()));
        return;
    }
    QTimer::singleShot(grabRetryMilliseconds, this,
                       [this, request, attemptsLeft] { grabKeyboard(request, attemptsLeft - 1); });
}

void CaptureController::reset() {
    if (m_fade) {
        m_fade->stop();
    }
    for (const QPointer<CaptureOverlayWindow>& window : std::as_const(m_overlayWindows)) {
        if (!window) {
            continue;
        }
        // Hiding the window also ends its keyboard grab.
        window->hide();
        // Not deleted at once: the request may end inside the window's own
        // mouse or key handler.
        window->deleteLater();
    }
    m_overlayWindows.clear();
    m_completion = nullptr;
    m_still = {};
}

void CaptureController::finish(Result result) {
    Completion completion = std::move(m_completion);
    reset();
    if (completion) {
        completion(std::move(result));
    }
}

void CaptureController::cancel() {
    if (m_completion) {
        finish(std::make_exception_ptr(CancellationError()));
    } else {
        reset();
    }
}

void CaptureController::deliver(CaptureOverlayWindow* window, const QRectF& viewRect) {
    const QList<QScreen*> screens = m_screens();
    std::optional<double> primaryHeight;
    QRectF primary;
    if (!screens.isEmpty()) {
        primary = screens.front()->geometry();
        primaryHeight = primary.height();
    }
    const QRectF frame = CaptureGeometry::upFrame(QRectF(window->geometry()), primary);
    const QRectF global = CaptureGeometry::viewToGlobalUp(viewRect, frame);
    finish(Selection{CaptureGeometry::upToCapture(global, primaryHeight), m_still});
}
