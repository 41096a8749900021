#include "Features/Translate/InputTranslateViewModel.h"

#include "Core/Error.h"
#include "Core/TextUtilities.h"
#include "Features/History/HistoryStore.h"
#include "Services/AppConfig.h"
#include "Services/DeepSeekError.h"

InputTranslateViewModel::InputTranslateViewModel(const QString& initialText,
                                                 TranslationService service, HistoryStore* history)
    : m_inputText(initialText)
    , m_targetLanguage(AppConfig::targetLanguage())
    , m_service(std::move(service))
    , m_history(history != nullptr ? history : &HistoryStore::shared()) {
}

void InputTranslateViewModel::setInputText(const QString& text) {
    if (text != m_inputText) {
        m_inputText = text;
        emit inputTextChanged();
    }
}

void InputTranslateViewModel::setTargetLanguage(const QString& tag) {
    if (tag != m_targetLanguage) {
        m_targetLanguage = tag;
        emit targetLanguageChanged();
    }
}

bool InputTranslateViewModel::canTranslate() const {
    return !m_isStreaming && !TextUtilities::isBlank(m_inputText);
}

void InputTranslateViewModel::translate() {
    const QString text = TextUtilities::trimmed(m_inputText);
    if (text.isEmpty()) {
        return;
    }
    if (m_task) {
        m_task->cancel();
    }
    if (!m_outputText.isEmpty()) {
        m_outputText.clear();
        emit outputTextChanged();
    }
    setErrorMessage(std::nullopt);
    setDetectedLanguage(TranslationService::detectLanguage(text));
    setStreaming(true);
    m_task = m_work.start();
    run(weak_from_this(), *m_task, text, m_service.stream(text, m_targetLanguage));
}

QCoro::Task<> InputTranslateViewModel::run(std::weak_ptr<InputTranslateViewModel> weakSelf,
                                           TaskHandle task, QString text, FragmentStream stream) {
    stream.cancelWith(task);
    try {
        while (std::optional<QString> fragment = co_await stream.next()) {
            const auto self = weakSelf.lock();
            if (!self || task.isCancelled()) {
                co_return;
            }
            self->m_outputText += *fragment;
            emit self->outputTextChanged();
        }
        // A cancelled stream ends normally: the newer state is not ours.
        const auto self = weakSelf.lock();
        if (!self || task.isCancelled()) {
            co_return;
        }
        // An answer without any text is a failure, not a translation.
        if (TextUtilities::isBlank(self->m_outputText)) {
            self->setErrorMessage(DeepSeekError::emptyResponse().description());
            self->setStreaming(false);
            co_return;
        }
        self->setStreaming(false);
        if (self->m_history) {
            self->m_history->save(text, self->m_outputText, HistoryRecordType::inputTranslation);
        }
    } catch (...) {
        const auto self = weakSelf.lock();
        if (self && !task.isCancelled()) {
            self->setErrorMessage(describeError(std::current_exception()));
            self->setStreaming(false);
        }
    }
}

void InputTranslateViewModel::swapLanguages() {
    if (m_outputText.isEmpty()) {
        return;
    }
    setInputText(m_outputText);
    m_outputText.clear();
    emit outputTextChanged();
    if (m_detectedLanguage) {
        setTargetLanguage(*m_detectedLanguage);
    }
    translate();
}

void InputTranslateViewModel::clear() {
    if (m_task) {
        m_task->cancel();
    }
    setInputText(QString());
    if (!m_outputText.isEmpty()) {
        m_outputText.clear();
        emit outputTextChanged();
    }
    setDetectedLanguage(std::nullopt);
    setErrorMessage(std::nullopt);
    setStreaming(false);
}

void InputTranslateViewModel::cancel() {
    if (m_task) {
        m_task->cancel();
    }
    setStreaming(false);
}

void InputTranslateViewModel::setStreaming(bool streaming) {
    if (streaming != m_isStreaming) {
        m_isStreaming = streaming;
        emit isStreamingChanged();
    }
}

void InputTranslateViewModel::setErrorMessage(const std::optional<QString>& message) {
    if (message != m_errorMessage) {
        m_errorMessage = message;
        emit errorMessageChanged();
    }
}

void InputTranslateViewModel::setDetectedLanguage(const std::optional<QString>& tag) {
    if (tag != m_detectedLanguage) {
        m_detectedLanguage = tag;
        emit detectedLanguageChanged();
    }
}
