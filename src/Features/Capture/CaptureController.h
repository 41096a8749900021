#pragma once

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
// every request exactly once, unless a newer request replaces it.
class CaptureController : public QObject {
    Q_OBJECT

public:
    // The rectangle (global, in points, origin at the top-left corner of
    // the primary screen, y growing downward) or the failure:
    // CancellationError on Esc, OCREngineError::invalidImage when there is
    // no screen or the keyboard cannot be had.
    using Result = std::variant<QRectF, std::exception_ptr>;
    using Completion = std::function<void(Result)>;

    explicit CaptureController(QObject* parent = nullptr);
    ~CaptureController() override;

    // Opens a selection on every screen and returns at once; the answer
    // comes later on the main thread, after the overlays are ordered out.
    // An open request is dropped: its completion is never called.
    void begin(Completion completion);

    const QList<QPointer<CaptureOverlayWindow>>& overlayWindows() const { return m_overlayWindows; }
    bool isOpen() const { return bool(m_completion); }

    // Orders the settings window out before the overlays open (the settings
    // window controller's hide() by default).
    void setSettingsWindowHider(std::function<void()> hide);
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

    QList<QPointer<CaptureOverlayWindow>> m_overlayWindows;
    Completion m_completion;
    quint64 m_request = 0;
    QPointer<QVariantAnimation> m_fade;
    std::function<void()> m_hideSettingsWindow;
    std::function<QList<QScreen*>()> m_screens;
    std::function<bool(QWindow*)> m_grabKeyboard;
};
