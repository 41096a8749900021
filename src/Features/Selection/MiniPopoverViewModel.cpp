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
        // A cancelled stream ends normally too.
        if (const auto self = weakSelf.lock()) {
            self->setStreaming(false);
        }
    } catch (...) {
        const auto self = weakSelf.lock();
        if (self && !task.isCancelled()) {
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
