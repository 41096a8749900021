#pragma once

#include "Core/CaptureIntent.h"
#include "Features/Capture/CaptureController.h"
#include "Features/Translate/TranslationService.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

class Notifier;
class OCREngine;
class SelectionTranslateService;

// The application's one state object: it runs every workflow that starts
// outside a window (screen captures in four intents, clipboard image and
// text, the three selection workflows) and publishes a busy flag and the
// running step's text for the tray. Entries are called on the main thread
// and return at once; their waits run in main-thread tasks. No workflow can
// be cancelled once under way.
class AppState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isCapturing READ isCapturing NOTIFY isCapturingChanged)
    // Empty while no step runs.
    Q_PROPERTY(QString activityText READ activityText NOTIFY activityTextChanged)

public:
    // Screen-recording permission, asked before a capture.
    struct Permission {
        std::function<bool()> preflight;
        std::function<QCoro::Task<bool>()> request;
    };

    AppState(std::shared_ptr<OCREngine> ocrEngine, TranslationService translationService,
             QObject* parent = nullptr);
    ~AppState() override;

    bool isCapturing() const { return m_isCapturing; }
    // Absent while no step runs.
    const std::optional<QString>& currentActivity() const { return m_activityText; }
    QString activityText() const { return m_activityText.value_or(QString()); }

    void startCapture(CaptureIntent intent);
    void clipboardOCR();
    void clipboardTranslate();
    void selectionTranslate(bool silent, bool replace);

    static QString recordType(CaptureIntent intent);
    // The replace translation's notice where the window in front is a
    // terminal, which is never pasted into: the translation is copied
    // instead.
    static QString terminalReplaceNotice();

    CaptureController& captureController() { return *m_captureController; }
    // Start-up and tests choose these; by default the screen-capture
    // service's permission and the desktop's notifications.
    void setPermission(Permission permission);
    void setNotifier(std::shared_ptr<Notifier> notifier);

signals:
    void isCapturingChanged(bool isCapturing);
    void activityTextChanged();

private:
    void setCapturing(bool capturing);
    void setActivity(std::optional<QString> text);
    // Busy flag (when asked) and activity text cleared, then the toast.
    void reportFailure(std::exception_ptr error, bool clearBusy);
    void beginRegionSelection(CaptureIntent intent);

    QCoro::Task<> requestPermissionThenCapture(CaptureIntent intent);
    QCoro::Task<> finishCapture(CaptureController::Selection selection, CaptureIntent intent);
    QCoro::Task<> recognize(QImage image, CaptureIntent intent);
    QCoro::Task<> runSelection(bool silent, bool replace);
    void sendNotification(const QString& title, const QString& body);

    bool m_isCapturing = false;
    std::optional<QString> m_activityText;
    std::shared_ptr<OCREngine> m_ocrEngine;
    TranslationService m_translationService;
    std::unique_ptr<CaptureController> m_captureController;
    std::unique_ptr<SelectionTranslateService> m_selectionService;
    Permission m_permission;
    std::shared_ptr<Notifier> m_notifier;
    // Lets a task that outlives the state notice it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
