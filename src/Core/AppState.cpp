#include "Core/AppState.h"

#include "Core/Clipboard/ClipboardService.h"
#include "Core/Error.h"
#include "Core/TextUtilities.h"
#include "Features/Capture/CaptureController.h"
#include "Features/Capture/ScreenCaptureService.h"
#include "Features/History/HistoryRecord.h"
#include "Features/History/HistoryStore.h"
#include "Features/History/HistoryViewModel.h"
#include "Features/OCR/OCREngine.h"
#include "Features/Result/ResultPanelWindow.h"
#include "Features/Result/ResultWindowPresenter.h"
#include "Features/Selection/MiniPopoverPresenter.h"
#include "Features/Selection/SelectionTranslateService.h"
#include "Features/Toast/ToastWindow.h"
#include "Platform/Clipboard/Pasteboard.h"
#include "Platform/Notifications/Notifier.h"
#include "Platform/PlatformLayers.h"
#include "Platform/Preferences/Preferences.h"
#include "Services/AppConfig.h"
#include "Services/DeepSeekError.h"

#include <QCoroTimer>
#include <QMetaObject>
#include <QTimer>

#include <chrono>

using namespace std::chrono_literals;

namespace {

const QString failureSymbol = QStringLiteral("exclamationmark.triangle");
const QString confirmationSymbol = QStringLiteral("checkmark");
const QString copiedSymbol = QStringLiteral("doc.on.clipboard");

// Waits on the event loop; an interrupted wait is simply over.
QCoro::Task<> sleep(std::chrono::milliseconds duration) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

} // namespace

AppState::AppState(std::shared_ptr<OCREngine> ocrEngine, TranslationService translationService,
                   QObject* parent)
    : QObject(parent)
    , m_ocrEngine(std::move(ocrEngine))
    , m_translationService(std::move(translationService))
    , m_captureController(std::make_unique<CaptureController>())
    , m_selectionService(std::make_unique<SelectionTranslateService>())
    , m_permission{&ScreenCaptureService::preflightPermission,
                   &ScreenCaptureService::requestPermission}
    , m_notifier(makeDesktopNotifier()) {
    // A record the workflows save but cannot write is said once per run of
    // failures; the records stay in memory for the session.
    HistoryViewModel::reportWriteFailures(HistoryStore::shared());
}

AppState::~AppState() {
    *m_alive = false;
}

void AppState::setPermission(Permission permission) {
    m_permission = std::move(permission);
}

void AppState::setNotifier(std::shared_ptr<Notifier> notifier) {
    m_notifier = std::move(notifier);
}

QString AppState::terminalReplaceNotice() {
    return QStringLiteral("终端中不会自动粘贴译文（换行会被当作命令执行），译文已复制到剪贴板。");
}

QString AppState::recordType(CaptureIntent intent) {
    switch (intent) {
    case CaptureIntent::ocr:
    case CaptureIntent::silentOCR:
        return HistoryRecordType::captureOCR;
    case CaptureIntent::translate:
        return HistoryRecordType::captureTranslation;
    case CaptureIntent::whatIsThis:
        return HistoryRecordType::captureAI;
    }
    return HistoryRecordType::captureOCR;
}

void AppState::setCapturing(bool capturing) {
    if (m_isCapturing == capturing) {
        return;
    }
    m_isCapturing = capturing;
    emit isCapturingChanged(capturing);
}

void AppState::setActivity(std::optional<QString> text) {
    if (m_activityText == text) {
        return;
    }
    m_activityText = std::move(text);
    emit activityTextChanged();
}

void AppState::reportFailure(std::exception_ptr error, bool clearBusy) {
    if (clearBusy) {
        setCapturing(false);
    }
    setActivity(std::nullopt);
    ToastWindow::show(describeError(error), failureSymbol);
}

void AppState::startCapture(CaptureIntent intent) {
    if (m_isCapturing) {
        return;
    }
    if (m_permission.preflight && !m_permission.preflight()) {
        requestPermissionThenCapture(intent);
        return;
    }
    beginRegionSelection(intent);
}

QCoro::Task<> AppState::requestPermissionThenCapture(CaptureIntent intent) {
    const std::shared_ptr<bool> alive = m_alive;
    const bool granted = m_permission.request ? co_await m_permission.request() : false;
    if (!*alive) {
        co_return;
    }
    if (!granted) {
        ToastWindow::show(ScreenCaptureService::permissionRequiredMessage(), failureSymbol);
        co_return;
    }
    if (!m_isCapturing) {
        beginRegionSelection(intent);
    }
}

void AppState::beginRegionSelection(CaptureIntent intent) {
    setCapturing(true);
    setActivity(QStringLiteral("拖拽选择屏幕区域"));
    QPointer<AppState> self(this);
    m_captureController->begin([self, intent](CaptureController::Result result) {
        if (!self) {
            return;
        }
        if (auto* selection = std::get_if<CaptureController::Selection>(&result)) {
            self->finishCapture(std::move(*selection), intent);
            return;
        }
        const std::exception_ptr error = std::get<std::exception_ptr>(result);
        try {
            std::rethrow_exception(error);
        } catch (const CancellationError&) {
            self->setCapturing(false);
            self->setActivity(std::nullopt);
        } catch (...) {
            self->reportFailure(error, true);
        }
    });
}

QCoro::Task<> AppState::finishCapture(CaptureController::Selection selection,
                                      CaptureIntent intent) {
    const std::shared_ptr<bool> alive = m_alive;
    QImage image;
    try {
        if (!selection.still.isEmpty()) {
            // The overlays showed the screens still: the region is cut from
            // that picture, and nothing read after the overlays needs them
            // gone first.
            image = ScreenCaptureService::capture(selection.rect, selection.still);
        } else {
            // The overlays must be gone from the screen before it is read.
            co_await sleep(140ms);
            if (!*alive) {
                co_return;
            }
            image = co_await ScreenCaptureService::capture(selection.rect);
        }
    } catch (...) {
        if (*alive) {
            reportFailure(std::current_exception(), true);
        }
        co_return;
    }
    if (!*alive) {
        co_return;
    }
    // The pictures of the whole screens are not kept through recognition.
    selection.still = {};
    co_await recognize(std::move(image), intent);
}

QCoro::Task<> AppState::recognize(QImage image, CaptureIntent intent) {
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<OCREngine> engine = m_ocrEngine;
    setCapturing(true);
    setActivity(QStringLiteral("正在识别文字"));
    OCRResult result;
    try {
        result = co_await engine->recognize(image);
    } catch (...) {
        if (*alive) {
            reportFailure(std::current_exception(), true);
        }
        co_return;
    }
    if (!*alive) {
        co_return;
    }
    setCapturing(false);
    setActivity(std::nullopt);
    const QString fullText = result.fullText();
    HistoryStore::shared().save(fullText, std::nullopt, recordType(intent));
    // Cleared and written as plain text, like every recognition.
    PlatformLayers::pasteboard()->clear();
    PlatformLayers::pasteboard()->writeText(fullText);
    ToastWindow::show(QStringLiteral("识别结果已复制"), confirmationSymbol);

    ResultWindowPresenter& presenter = ResultWindowPresenter::shared();
    switch (intent) {
    case CaptureIntent::ocr:
        presenter.show(result, image, false, std::nullopt);
        break;
    case CaptureIntent::translate:
        presenter.show(result, image, true, std::nullopt);
        break;
    case CaptureIntent::whatIsThis:
        presenter.show(result, image, false, AIAction::whatIsThis);
        break;
    case CaptureIntent::silentOCR:
        sendNotification(QStringLiteral("截图 OCR 完成"),
                         QStringLiteral("已识别 ") + QString::number(result.paragraphs.size()) +
                             QStringLiteral(" 段文字并复制到剪贴板。"));
        break;
    }
}

void AppState::sendNotification(const QString& title, const QString& body) {
    if (m_notifier) {
        m_notifier->post(title, body);
    }
}

void AppState::clipboardOCR() {
    std::optional<QImage> image;
    try {
        image = ClipboardService::readImage();
    } catch (const ClipboardService::ImageTooLargeError& tooLarge) {
        ToastWindow::show(tooLarge.description(), failureSymbol);
        return;
    }
    if (!image) {
        ToastWindow::show(QStringLiteral("剪贴板中没有可识别的图片。"), failureSymbol);
        return;
    }
    recognize(std::move(*image), CaptureIntent::ocr);
}

void AppState::clipboardTranslate() {
    std::optional<QImage> image;
    try {
        image = ClipboardService::readImage();
    } catch (const ClipboardService::ImageTooLargeError& tooLarge) {
        // Said so, rather than the text beside it translated in its place.
        ToastWindow::show(tooLarge.description(), failureSymbol);
        return;
    }
    if (image) {
        recognize(std::move(*image), CaptureIntent::translate);
        return;
    }
    const std::optional<QString> text = PlatformLayers::pasteboard()->text();
    const QString trimmed = text ? TextUtilities::trimmed(*text) : QString();
    if (trimmed.isEmpty()) {
        ToastWindow::show(QStringLiteral("剪贴板中没有可翻译的文本或图片。"), failureSymbol);
        return;
    }
    HistoryStore::shared().save(trimmed, std::nullopt, HistoryRecordType::clipboardTranslation);
    ResultWindowPresenter& presenter = ResultWindowPresenter::shared();
    presenter.show(trimmed, QString());
    if (const auto& viewModel = presenter.latestViewModel()) {
        viewModel->translate();
    }
}

void AppState::selectionTranslate(bool silent, bool replace) {
    runSelection(silent, replace);
}

QCoro::Task<> AppState::runSelection(bool silent, bool replace) {
    const std::shared_ptr<bool> alive = m_alive;
    if (replace) {
        // Where nothing can be pasted, the selection is not read and
        // nothing is sent to the service.
        try {
            m_selectionService->ensureCanPaste();
        } catch (...) {
            reportFailure(std::current_exception(), false);
            co_return;
        }
    }
    setActivity(QStringLiteral("正在读取选中文字"));
    QString text;
    try {
        text = co_await m_selectionService->selectedText();
    } catch (...) {
        if (*alive) {
            reportFailure(std::current_exception(), false);
        }
        co_return;
    }
    if (!*alive) {
        co_return;
    }
    setActivity(std::nullopt);

    if (!replace) {
        if (silent) {
            MiniPopoverPresenter::shared().show(text);
            co_return;
        }
        HistoryStore::shared().save(text, std::nullopt, HistoryRecordType::selectionTranslation);
        ResultWindowPresenter& presenter = ResultWindowPresenter::shared();
        presenter.show(text, QString());
        if (const auto& viewModel = presenter.latestViewModel()) {
            viewModel->translate();
        }
        co_return;
    }

    setActivity(QStringLiteral("正在翻译并替换"));
    // The stored tag exactly as stored (even empty), else the system's.
    const QString target = Preferences::string(PreferenceKeys::targetLanguage)
                               .value_or(AppConfig::systemPreferredLanguage());
    QString translated;
    try {
        const TranslationResult result = co_await m_translationService.translate(text, target);
        translated = result.translatedText;
    } catch (...) {
        if (*alive) {
            reportFailure(std::current_exception(), false);
        }
        co_return;
    }
    if (!*alive) {
        co_return;
    }
    // A blank answer would wipe the user's selection and be reported as
    // success: it is the service's empty answer instead.
    if (TextUtilities::isBlank(translated)) {
        reportFailure(std::make_exception_ptr(DeepSeekError::emptyResponse()), false);
        co_return;
    }
    SelectionTranslateService::ReplaceOutcome outcome{};
    try {
        outcome = co_await m_selectionService->replaceSelection(translated);
    } catch (...) {
        if (*alive) {
            reportFailure(std::current_exception(), false);
        }
        co_return;
    }
    if (!*alive) {
        co_return;
    }
    if (outcome == SelectionTranslateService::ReplaceOutcome::copiedForTerminal) {
        // Nothing was replaced, so nothing is recorded as a replacement.
        setActivity(std::nullopt);
        ToastWindow::show(terminalReplaceNotice(), copiedSymbol);
        co_return;
    }
    HistoryStore::shared().save(text, translated, HistoryRecordType::selectionReplace);
    setActivity(std::nullopt);
    ToastWindow::show(QStringLiteral("已替换为译文"), confirmationSymbol);
}
