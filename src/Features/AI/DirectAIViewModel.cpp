#include "Features/AI/DirectAIViewModel.h"

#include "Core/Error.h"
#include "Core/TextUtilities.h"
#include "Features/AI/AIAction.h"
#include "Features/History/HistoryStore.h"
#include "Services/AppConfig.h"

DirectAIViewModel::DirectAIViewModel(AIService aiService, const QString& replyLanguage,
                                     HistoryStore* history)
    : m_aiService(std::move(aiService))
    , m_replyLanguage(AppConfig::normalizeLanguageTag(replyLanguage))
    , m_history(history != nullptr ? history : &HistoryStore::shared()) {
    if (m_replyLanguage.isEmpty()) {
        m_replyLanguage = AppConfig::systemPreferredLanguage();
    }
}

void DirectAIViewModel::setDraft(const QString& draft) {
    if (draft == m_draft) {
        return;
    }
    m_draft = draft;
    emit draftChanged();
    const bool sendable = canSend();
    if (sendable != m_canSend) {
        m_canSend = sendable;
        emit canSendChanged();
    }
}

bool DirectAIViewModel::canSend() const {
    return !m_isStreaming && !TextUtilities::isBlank(m_draft);
}

qsizetype DirectAIViewModel::streamedCharacterCount() const {
    qsizetype count = 0;
    for (const Turn& turn : m_turns) {
        count += TextUtilities::characterCount(turn.answer);
    }
    return count;
}

void DirectAIViewModel::send() {
    const QString question = TextUtilities::trimmed(m_draft);
    if (question.isEmpty() || m_isStreaming) {
        return;
    }
    const QList<Turn> earlier = m_turns;

    setDraft(QString());
    setErrorMessage(std::nullopt);
    setStreaming(true);
    const Turn newTurn{QUuid::createUuid(), question, QString(), true};
    m_turns.append(newTurn);
    emit turnsChanged();

    QList<DeepSeek::Message> messages;
    messages.append(
        DeepSeek::Message{QStringLiteral("system"),
                          AIActions::directConversationSystemPrompt(m_replyLanguage, question)});
    for (const Turn& turn : earlier) {
        // A turn that failed or stopped before its first fragment gives the
        // model nothing to build on.
        if (turn.answer.isEmpty()) {
            continue;
        }
        messages.append(DeepSeek::Message{QStringLiteral("user"), turn.question});
        messages.append(DeepSeek::Message{QStringLiteral("assistant"), turn.answer});
    }
    messages.append(DeepSeek::Message{QStringLiteral("user"), question});

    if (m_activeTask) {
        m_activeTask->cancel();
    }
    m_activeTask = m_work.start();
    answer(weak_from_this(), *m_activeTask, newTurn.id,
           m_aiService.client->stream(std::move(messages), AIService::temperature));
}

QCoro::Task<> DirectAIViewModel::answer(std::weak_ptr<DirectAIViewModel> weakSelf, TaskHandle task,
                                        QUuid turnId, FragmentStream stream) {
    // A fragment that had already arrived when the answer was stopped ends
    // the answer there, unrecorded; otherwise the stream simply ends.
    bool stoppedAtFragment = false;
    const TaskHandle::Subscription stopping = task.onCancelled([&stream, &stoppedAtFragment]() {
        stoppedAtFragment = stream.hasPending();
        stream.cancel();
    });

    try {
        bool reachedEnd = true;
        while (std::optional<QString> fragment = co_await stream.next()) {
            const auto self = weakSelf.lock();
            if (!self) {
                co_return;
            }
            if (task.isCancelled()) {
                reachedEnd = false;
                break;
            }
            Turn* turn = self->turn(turnId);
            if (turn == nullptr) {
                reachedEnd = false;
                break;
            }
            turn->answer += *fragment;
            emit self->turnsChanged();
        }
        const auto self = weakSelf.lock();
        if (!self) {
            co_return;
        }
        if (reachedEnd && !stoppedAtFragment) {
            // Also after a stop: what had arrived is the answer.
            const Turn* turn = self->turn(turnId);
            if (turn != nullptr && !turn->answer.isEmpty() && self->m_history) {
                self->m_history->save(turn->question, turn->answer, HistoryRecordType::directAI);
            }
        }
    } catch (...) {
        const auto self = weakSelf.lock();
        if (self && !task.isCancelled()) {
            self->setErrorMessage(describeError(std::current_exception()));
        }
    }

    const auto self = weakSelf.lock();
    if (!self) {
        co_return;
    }
    // A newer answer owns the streaming flag once this one was replaced.
    if (self->m_activeTask && *self->m_activeTask == task) {
        self->setStreaming(false);
    }
    if (Turn* turn = self->turn(turnId); turn != nullptr && turn->isStreaming) {
        turn->isStreaming = false;
        emit self->turnsChanged();
    }
}

void DirectAIViewModel::cancel() {
    if (m_activeTask) {
        m_activeTask->cancel();
    }
    setStreaming(false);
    bool changed = false;
    for (Turn& turn : m_turns) {
        if (turn.isStreaming) {
            turn.isStreaming = false;
            changed = true;
        }
    }
    if (changed) {
        emit turnsChanged();
    }
}

void DirectAIViewModel::newConversation() {
    if (m_activeTask) {
        m_activeTask->cancel();
    }
    if (!m_turns.isEmpty()) {
        m_turns.clear();
        emit turnsChanged();
    }
    setDraft(QString());
    setErrorMessage(std::nullopt);
    setStreaming(false);
}

DirectAIViewModel::Turn* DirectAIViewModel::turn(const QUuid& id) {
    for (Turn& turn : m_turns) {
        if (turn.id == id) {
            return &turn;
        }
    }
    return nullptr;
}

void DirectAIViewModel::setStreaming(bool streaming) {
    if (streaming == m_isStreaming) {
        return;
    }
    m_isStreaming = streaming;
    emit isStreamingChanged();
    const bool sendable = canSend();
    if (sendable != m_canSend) {
        m_canSend = sendable;
        emit canSendChanged();
    }
}

void DirectAIViewModel::setErrorMessage(const std::optional<QString>& message) {
    if (message != m_errorMessage) {
        m_errorMessage = message;
        emit errorMessageChanged();
    }
}
