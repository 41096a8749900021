#pragma once

#include "Core/Async/TaskHandle.h"
#include "Features/Translate/TranslationService.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

// The input-translation window's state: the typed text, the chosen target
// language and the streamed translation. A translation that runs to its end
// is recorded as "input-translation". Main thread only; create it with
// std::make_shared. Its translation stops when the last owner lets go of it.
class HistoryStore;

class InputTranslateViewModel : public QObject,
                                public std::enable_shared_from_this<InputTranslateViewModel> {
    Q_OBJECT
    Q_PROPERTY(QString inputText READ inputText WRITE setInputText NOTIFY inputTextChanged)
    Q_PROPERTY(QString outputText READ outputText NOTIFY outputTextChanged)
    Q_PROPERTY(QString targetLanguage READ targetLanguage WRITE setTargetLanguage NOTIFY
                   targetLanguageChanged)
    Q_PROPERTY(bool isStreaming READ isStreaming NOTIFY isStreamingChanged)

public:
    // The target language is the stored one as stored, else the system's
    // first preferred language normalised, else "zh-Hans"; it is kept until
    // the user picks another. Translations are recorded in the given history
    // (the shared one when none is given).
    InputTranslateViewModel(const QString& initialText, TranslationService service,
                            HistoryStore* history = nullptr);

    const QString& inputText() const { return m_inputText; }
    void setInputText(const QString& text);
    const QString& outputText() const { return m_outputText; }
    const QString& targetLanguage() const { return m_targetLanguage; }
    void setTargetLanguage(const QString& tag);
    // The language of the last input sent, when one could be told.
    const std::optional<QString>& detectedLanguage() const { return m_detectedLanguage; }
    bool isStreaming() const { return m_isStreaming; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    // A non-blank input and no translation running.
    bool canTranslate() const;

    // Translates the trimmed input, replacing a running translation; a
    // blank input changes nothing. An answer without any text ends failed,
    // with the empty-answer error, and is not recorded.
    void translate();
    // Turns the translation (also a partial one) into the input and the
    // detected language, when there is one, into the target, then
    // translates; nothing without a translation.
    void swapLanguages();
    // Empties both panes and stops the translation, silently.
    void clear();
    // Stops the translation; the texts stay.
    void cancel();

signals:
    void inputTextChanged();
    void outputTextChanged();
    void targetLanguageChanged();
    void detectedLanguageChanged();
    void isStreamingChanged();
    void errorMessageChanged();

private:
    static QCoro::Task<> run(std::weak_ptr<InputTranslateViewModel> weakSelf, TaskHandle task,
                             QString text, FragmentStream stream);
    void setStreaming(bool streaming);
    void setErrorMessage(const std::optional<QString>& message);
    void setDetectedLanguage(const std::optional<QString>& tag);

    QString m_inputText;
    QString m_outputText;
    QString m_targetLanguage;
    std::optional<QString> m_detectedLanguage;
    bool m_isStreaming = false;
    std::optional<QString> m_errorMessage;
    TranslationService m_service;
    // Guarded: an answer may end after a store of a test has gone.
    QPointer<HistoryStore> m_history;
    std::optional<TaskHandle> m_task;
    TaskScope m_work;
};
