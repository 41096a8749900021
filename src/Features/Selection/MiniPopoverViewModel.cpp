#include "Features/Selection/MiniPopoverViewModel.h"

#include "Core/Error.h"
#include "Features/Toast/ToastWindow.h"
#include "Platform/Clipboard/Pasteboard.h"
#include "Platform/PlatformLayers.h"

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
    m_streamTask = TaskHandle();
    run(shared_from_this(), *m_streamTask);
}

QCoro::Task<> MiniPopoverViewModel::run(std::shared_ptr<MiniPopoverViewModel> self,
                                        TaskHandle task) {
    FragmentStream stream = self->m_service.stream(self->m_sourceText, self->m_targetLanguage);
    stream.cancelWith(task);
    try {
        while (std::optional<QString> fragment = co_await stream.next()) {
            if (task.isCancelled()) {
                co_return;
            }
            self->m_translation += *fragment;
            emit self->translationChanged();
        }
        // A cancelled stream ends normally too.
        self->setStreaming(false);
    } catch (...) {
        if (!task.isCancelled()) {
            self->setStreaming(false);
            self->m_errorMessage = describeError(std::current_exception());
            emit self->errorMessageChanged();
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

void MiniPopoverViewModel::copyTranslation() const {
    PlatformLayers::pasteboard()->writeText(m_translation);
    ToastWindow::show(QStringLiteral("译文已复制"), QStringLiteral("checkmark"));
}

void MiniPopoverViewModel::setStreaming(bool streaming) {
    if (streaming != m_isStreaming) {
        m_isStreaming = streaming;
        emit isStreamingChanged();
    }
}
