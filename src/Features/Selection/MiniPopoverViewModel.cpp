#include "Features/Selection/MiniPopoverViewModel.h"

#include "Core/Error.h"
#include "Core/TextUtilities.h"
#include "Features/Toast/ToastWindow.h"
#include "Platform/Clipboard/Pasteboard.h"
#include "Platform/PlatformLayers.h"
#include "Services/DeepSeekError.h"

MiniPopoverViewModel::MiniPopoverViewModel(const QString& sourceText, const QString& targetLanguage,
                                           TranslationService service)
    : m_sourceText(sourceText)
    , m_targetLanguage(targetLanguage)
    , m_service(std::move(service)) {
}

void MiniPopoverViewModel::start() {
    if (!m_isStreaming || !m_translation.isEmpty()) {
        return;
    }
    if (m_streamTask) {
        m_streamTask->cancel();
    }
    m_streamTask = m_work.start();
    run(weak_from_this(), *m_streamTask, m_service.stream(m_sourceText, m_targetLanguage));
}

QCoro::Task<> MiniPopoverViewModel::run(std::weak_ptr<MiniPopoverViewModel> weakSelf,
                                        TaskHandle task, FragmentStream stream) {
    stream.cancelWith(task);
    try {
        while (std::optional<QString> fragment = co_await stream.next()) {
            const auto self = weakSelf.lock();
            if (!self || task.isCancelled()) {
                co_return;
            }
            self->m_translation += *fragment;
            emit self->translationChanged();
        }
        const auto self = weakSelf.lock();
        if (!self) {
            co_return;
        }
        // An answer without any text would leave the card waiting forever.
        if (!task.isCancelled() && TextUtilities::isBlank(self->m_translation)) {
            self->setErrorMessage(DeepSeekError::emptyResponse().description());
        }
        // A cancelled stream ends normally too.
        self->setStreaming(false);
    } catch (...) {
        const auto self = weakSelf.lock();
        if (self && !task.isCancelled()) {
            self->setErrorMessage(describeError(std::current_exception()));
            self->setStreaming(false);
        }
    }
}

void MiniPopoverViewModel::cancel() {
    if (m_streamTask) {
        m_streamTask->cancel();
        m_streamTask.reset();
    }
    setStreaming(false);
}

bool MiniPopoverViewModel::canCopy() const {
    return !m_translation.isEmpty() && !m_errorMessage.has_value();
}

void MiniPopoverViewModel::copyTranslation() const {
    if (!canCopy()) {
        return;
    }
    PlatformLayers::pasteboard()->writeText(m_translation);
    ToastWindow::show(QStringLiteral("译文已复制"), QStringLiteral("checkmark"));
}

void MiniPopoverViewModel::setStreaming(bool streaming) {
    if (streaming != m_isStreaming) {
        m_isStreaming = streaming;
        emit isStreamingChanged();
    }
}

void MiniPopoverViewModel::setErrorMessage(const QString& message) {
    m_errorMessage = message;
    emit errorMessageChanged();
}
