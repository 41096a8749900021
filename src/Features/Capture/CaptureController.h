#pragma once

#include "Features/Capture/ScreenCaptureService.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <exception>
#include <functional>
#include <variant>

class CaptureOverlayWindow;
class QScreen;
class QVariantAnimation;
class QWindow;

// Lets the user frame a rectangle on any screen: one dimming overlay per
// screen, a drag wider and taller than 4 points, Esc to cancel. Answers
// every request exactly once, unless a newer request replaces it. Where the
// screens cannot be read once the overlays cover them, they are pictured
// first and the overlays show that still picture under the dimming.
class CaptureController : public QObject {
    Q_OBJECT

public:
    struct Selection {
        // Global, in points, origin at the top-left corner of the primary
        // screen, y growing downward.
        QRectF rect;
        // What the overlays showed under the dimming, to cut the capture
        // from; empty where the screen showed through them.
        ScreenCaptureService::StillScreens still;
    };
    // The selection or the failure: CancellationError on Esc,
    // OCREngineError::invalidImage when there is no screen or the keyboard
    // cannot be had, SystemError when the screens cannot be pictured.
    using Result = std::variant<Selection, std::exception_ptr>;
    // Pictures the screens before the overlays open.
    using StillPicture = std::function<QCoro::Task<ScreenCaptureService::StillScreens>()>;
    using Completion = std::function<void(Result)>;

    explicit CaptureController(QObject* parent = nullptr);
    ~CaptureController() override;

    // Opens a selection on every screen and returns at once (the overlays
    // open once the screens are pictured, at once where they are read
    // live); the answer comes later on the main thread, after the overlays
    // are ordered out. An open request is dropped: its completion is never
    // called.
    void begin(Completion completion);

    const QList<QPointer<CaptureOverlayWindow>>& overlayWindows() const { return m_overlayWindows; }
    bool isOpen() const { return bool(m_completion); }

    // Orders the application's own windows out before the screens are
    // pictured and the overlays open, and says whether one was on screen
    // (by default the settings window and the notice).
    void setOwnWindowHider(std::function<bool()> hide);
    // The screen capture service's still screens by default.
    void setStillPicture(StillPicture still);
    // The screens, in the system's order (tests); Qt's list by default.
    void setScreenProvider(std::function<QList<QScreen*>()> screens);
    // Takes the keyboard for the window so that Esc arrives whatever has
    // the focus; false when it cannot be had now. By default the X
    // server's grab, and nothing where there is none to take.
    void setKeyboardGrabber(std::function<bool(QWindow*)> grab);

private:
    void reset();
    void finish(Result result);
    void cancel();
    void deliver(CaptureOverlayWindow* window, const QRectF& viewRect);
    void grabKeyboard(quint64 request, int attemptsLeft);
    QCoro::Task<> open(quint64 request, bool windowsWereShown);
    void openOverlays(const QList<QScreen*>& screens);

    QList<QPointer<CaptureOverlayWindow>> m_overlayWindows;
    Completion m_completion;
    quint64 m_request = 0;
    QPointer<QVariantAnimation> m_fade;
    ScreenCaptureService::StillScreens m_still;
    std::function<bool()> m_hideOwnWindows;
    StillPicture m_stillPicture;
    std::function<QList<QScreen*>()> m_screens;
    std::function<bool(QWindow*)> m_grabKeyboard;
};
