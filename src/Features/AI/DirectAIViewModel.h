#pragma once

#include "Core/Async/TaskHandle.h"
#include "Features/AI/AIService.h"
#include "Services/DeepSeek.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

// The AskFlow chat: a free conversation with the model service. Each
// question goes out with the earlier answered turns as context, its answer
// streams into its turn, and a complete answer is recorded as "direct-ai".
// One answer at a time. Main thread only; create it with std::make_shared.
// Its answer stops when the last owner lets go of it.
class HistoryStore;

class DirectAIViewModel : public QObject, public std::enable_shared_from_this<DirectAIViewModel> {
    Q_OBJECT
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(bool isStreaming READ isStreaming NOTIFY isStreamingChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY canSendChanged)

public:
    struct Turn {
        QUuid id;
        QString question; // as sent: the draft trimmed
        QString answer;   // the fragments so far
        bool isStreaming = false;

        bool operator==(const Turn& other) const = default;
    };

    // replyLanguage is normalised; an empty tag falls back to the system's
    // first preferred language, else "zh-Hans". Answers are recorded in the
    // given history (the shared one when none is given).
    DirectAIViewModel(AIService aiService, const QString& replyLanguage,
                      HistoryStore* history = nullptr);

    const QString& draft() const { return m_draft; }
    void setDraft(const QString& draft);
    const QList<Turn>& turns() const { return m_turns; }
    bool isStreaming() const { return m_isStreaming; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    const QString& replyLanguage() const { return m_replyLanguage; }

    // A non-blank draft and no answer streaming.
    bool canSend() const;
    // The characters a person sees, summed over every answer.
    qsizetype streamedCharacterCount() const;

    // Sends the trimmed draft as a new question; nothing happens for a blank
    // draft or while an answer streams.
    void send();
    // Stops the running answer; the turns, the draft and the error stay.
    void cancel();
    // Drops the whole conversation and stops its answer.
    void newConversation();

signals:
    void draftChanged();
    void turnsChanged();
    void isStreamingChanged();
    void errorMessageChanged();
    void canSendChanged();

private:
    static QCoro::Task<> answer(std::weak_ptr<DirectAIViewModel> weakSelf, TaskHandle task,
                                QUuid turnId, FragmentStream stream);
    Turn* turn(const QUuid& id);
    void setStreaming(bool streaming);
    void setErrorMessage(const std::optional<QString>& message);

    QString m_draft;
    QList<Turn> m_turns;
    bool m_isStreaming = false;
    std::optional<QString> m_errorMessage;
    AIService m_aiService;
    QString m_replyLanguage;
    // Guarded: an answer may end after a store of a test has gone.
    QPointer<HistoryStore> m_history;
    std::optional<TaskHandle> m_activeTask;
    bool m_canSend = false;
    TaskScope m_work;
};
