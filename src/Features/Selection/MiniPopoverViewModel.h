#pragma once

#include "Core/Async/TaskHandle.h"
#include "Features/Translate/TranslationService.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// The card beside the pointer: streams the translation of one text into
// one language. It starts in its generating state and writes no history;
// an answer without any text ends it failed, with the empty-answer error.
// Main thread only; create it with std::make_shared. Its stream stops when
// the last owner lets go of it.
class MiniPopoverViewModel : public QObject,
                             public std::enable_shared_from_this<MiniPopoverViewModel> {
    Q_OBJECT
    Q_PROPERTY(QString translation READ translation NOTIFY translationChanged)
    Q_PROPERTY(bool isStreaming READ isStreaming NOTIFY isStreamingChanged)

public:
    MiniPopoverViewModel(const QString& sourceText, const QString& targetLanguage,
                         TranslationService service);

    const QString& sourceText() const { return m_sourceText; }
    const QString& targetLanguage() const { return m_targetLanguage; }
    const QString& translation() const { return m_translation; }
    bool isStreaming() const { return m_isStreaming; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }

    // Starts the stream once: only while nothing has arrived and nothing
    // ended it.
    void start();
    // Stops the stream; the translation and the error stay.
    void cancel();
    // Something arrived and nothing failed: a failed card shows its error
    // instead of the translation, so it has nothing to copy.
    bool canCopy() const;
    // Puts the translation on the clipboard and confirms it; nothing
    // while there is nothing to copy.
    void copyTranslation() const;

signals:
    void translationChanged();
    void isStreamingChanged();
    void errorMessageChanged();

private:
    static QCoro::Task<> run(std::weak_ptr<MiniPopoverViewModel> weakSelf, TaskHandle task,
                             FragmentStream stream);
    void setStreaming(bool streaming);
    void setErrorMessage(const QString& message);

    QString m_sourceText;
    QString m_targetLanguage;
    TranslationService m_service;
    QString m_translation;
    bool m_isStreaming = true;
    std::optional<QString> m_errorMessage;
    std::optional<TaskHandle> m_streamTask;
    TaskScope m_work;
};
