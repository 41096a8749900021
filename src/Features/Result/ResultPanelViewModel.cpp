#include "Features/Result/ResultPanelViewModel.h"

#include "Core/Error.h"
#include "Core/TextUtilities.h"
#include "Features/History/HistoryStore.h"
#include "Features/Toast/ToastWindow.h"
#include "Platform/Clipboard/Pasteboard.h"
#include "Platform/PlatformLayers.h"
#include "Services/AppConfig.h"
#include "Services/DeepSeekError.h"

#include <algorithm>

namespace {

const QString roleSystem = QStringLiteral("system");
const QString roleUser = QStringLiteral("user");
const QString roleAssistant = QStringLiteral("assistant");

const QString contentHeading =
    QStringLiteral("OCR content (the default subject of this conversation):\n");

// A stream that ends without any text (a service that answered with one
// whole JSON body, for one) is a failure, as in the card and the input
// window: nothing to show, nothing to record.
QString emptyAnswer() {
    return DeepSeekError::emptyResponse().description();
}

// The language conversation answers are asked in: the stored target
// normalised, else the system's.
QString replyLanguageFor(const QString& storedTarget) {
    const QString normalized = AppConfig::normalizeLanguageTag(storedTarget);
    return normalized.isEmpty() ? AppConfig::systemPreferredLanguage() : normalized;
}

// Translating a text into its own language is no translation: switch to
// English, or from English to Simplified Chinese.
QString targetLanguageFor(const QString& replyLanguage,
                          const std::optional<QString>& sourceLanguage) {
    if (sourceLanguage && AppConfig::normalizeLanguageTag(*sourceLanguage) == replyLanguage) {
        return replyLanguage == QLatin1String("en") ? QStringLiteral("zh-Hans")
                                                    : QStringLiteral("en");
    }
    return replyLanguage;
}

} // namespace

ResultPanelViewModel::Services ResultPanelViewModel::Services::standard() {
    Services services;
    services.speaker = makeTextToSpeechSpeaker();
    return services;
}

std::shared_ptr<ResultPanelViewModel>
ResultPanelViewModel::create(const QString& originalText, const QString& translation,
                             std::optional<OCRResult> ocrResult, std::optional<QImage> sourceImage,
                             Services services) {
    return std::make_shared<ResultPanelViewModel>(originalText, translation, std::move(ocrResult),
                                                  std::move(sourceImage), std::move(services));
}

ResultPanelViewModel::ResultPanelViewModel(const QString& originalText, const QString& translation,
                                           std::optional<OCRResult> ocrResult,
                                           std::optional<QImage> sourceImage, Services services)
    : m_originalText(originalText)
    , m_translation(translation)
    , m_ocrResult(std::move(ocrResult))
    , m_sourceImage(std::move(sourceImage))
    , m_services(std::move(services))
    , m_history(m_services.history ? m_services.history : &HistoryStore::shared()) {
    if (m_ocrResult && m_ocrResult->detectedLanguage) {
        m_sourceLanguage = m_ocrResult->detectedLanguage;
    } else {
        m_sourceLanguage = TranslationService::detectLanguage(m_originalText);
    }
    m_replyLanguage = replyLanguageFor(AppConfig::targetLanguage());
    m_targetLanguage = targetLanguageFor(m_replyLanguage, m_sourceLanguage);
    m_derived =
        Derived{hasConversation(), isFollowUpStreaming(), canSubmitPrompt(), canShowOverlay()};
}

ResultPanelViewModel::~ResultPanelViewModel() = default;

QString ResultPanelViewModel::presetQuestion(AIAction action) {
    switch (action) {
    case AIAction::explain:
        return QStringLiteral("请解释一下这段内容");
    case AIAction::whatIsThis:
        return QStringLiteral("这是什么？");
    case AIAction::summarize:
        return QStringLiteral("请概括这段内容");
    case AIAction::translateBetter:
        return QStringLiteral("请给出更自然、准确的翻译");
    }
    return QString();
}

QString ResultPanelViewModel::primaryText() const {
    return m_translation.isEmpty() ? m_originalText : m_translation;
}

bool ResultPanelViewModel::canShowOverlay() const {
    return m_sourceImage && m_ocrResult && !m_translation.isEmpty();
}

bool ResultPanelViewModel::hasConversation() const {
    return m_selectedAIAction || !m_aiOutput.isEmpty() || !m_followUps.isEmpty();
}

bool ResultPanelViewModel::isFollowUpStreaming() const {
    return std::any_of(m_followUps.cbegin(), m_followUps.cend(),
                       [](const FollowUpMessage& followUp) { return followUp.isStreaming; });
}

bool ResultPanelViewModel::canSubmitPrompt() const {
    return !TextUtilities::isBlank(m_followUpPrompt) && !m_isAIStreaming && !isFollowUpStreaming();
}

void ResultPanelViewModel::setFollowUpPrompt(const QString& prompt) {
    if (prompt == m_followUpPrompt) {
        return;
    }
    m_followUpPrompt = prompt;
    emit followUpPromptChanged();
    refreshDerived();
}

void ResultPanelViewModel::setShowsImageOverlay(bool shows) {
    if (shows == m_showsImageOverlay) {
        return;
    }
    m_showsImageOverlay = shows;
    emit showsImageOverlayChanged();
}

// Translation

void ResultPanelViewModel::translate() {
    m_activeTask.cancel();
    setTranslation(QString());
    setErrorMessage(std::nullopt);
    setIsTranslating(true);
    const TaskHandle task;
    m_activeTask = task;
    const quint64 generation = ++m_translationGeneration;
    runTranslation(shared_from_this(), task, generation);
}

QCoro::Task<> ResultPanelViewModel::runTranslation(std::shared_ptr<ResultPanelViewModel> self,
                                                   TaskHandle task, quint64 generation) {
    FragmentStream stream =
        self->m_services.translationService.stream(self->m_originalText, self->m_targetLanguage);
    stream.cancelWith(task);
    // A newer translation owns the text and the flag; so does whoever
    // cancelled this one.
    const auto superseded = [&]() {
        return task.isCancelled() || generation != self->m_translationGeneration;
    };
    std::exception_ptr failure;
    while (true) {
        std::optional<QString> fragment;
        try {
            fragment = co_await stream.next();
        } catch (...) {
            failure = std::current_exception();
        }
        if (superseded()) {
            co_return;
        }
        if (failure || !fragment) {
            break;
        }
        self->append(self->m_translation, *fragment, &ResultPanelViewModel::translationChanged);
    }
    self->setIsTranslating(false);
    if (failure) {
        self->setErrorMessage(describeError(failure));
        co_return;
    }
    if (TextUtilities::isBlank(self->m_translation)) {
        self->setErrorMessage(emptyAnswer());
        co_return;
    }
    self->writeHistory(self->m_translation);
}

void ResultPanelViewModel::cancel() {
    m_activeTask.cancel();
    setIsTranslating(false);
    setIsAIStreaming(false);
    stopFollowUpStreaming();
}

void ResultPanelViewModel::copyPrimaryText() {
    const QString text = primaryText();
    const std::shared_ptr<Pasteboard> pasteboard = PlatformLayers::pasteboard();
    pasteboard->clear();
    pasteboard->writeText(text);
    ToastWindow::show(QStringLiteral("内容已复制"), QStringLiteral("checkmark"));
}

void ResultPanelViewModel::speakPrimaryText() {
    const QString text = primaryText();
    if (text.isEmpty() || !m_services.speaker) {
        return;
    }
    m_services.speaker->stop();
    const std::optional<QString> language =
        m_translation.isEmpty() ? m_sourceLanguage : std::optional<QString>(m_targetLanguage);
    m_services.speaker->speak(text, language, speechRate);
}

// Conversation

void ResultPanelViewModel::submit(const QString& question, AIAction action) {
    const QString trimmed = TextUtilities::trimmed(question);
    if (trimmed.isEmpty() || m_isAIStreaming || isFollowUpStreaming()) {
        return;
    }
    if (hasConversation() && !m_aiOutput.isEmpty()) {
        askFollowUp(trimmed);
    } else {
        // Also replaces a conversation whose first answer failed before any
        // text arrived.
        startConversation(trimmed, action);
    }
}

void ResultPanelViewModel::startConversation(AIAction action) {
    startConversation(presetQuestion(action), action);
}

void ResultPanelViewModel::startConversation(const QString& question, AIAction action) {
    m_activeTask.cancel();
    setIsTranslating(false);
    setIsAIStreaming(false);
    stopFollowUpStreaming();

    setSelectedAIAction(action);
    setInitialQuestion(question);
    setAIOutput(QString());
    setFollowUpPrompt(QString());
    setFollowUps({});
    setErrorMessage(std::nullopt);

    setIsAIStreaming(true);
    m_aiInput = m_originalText;

    QList<DeepSeek::Message> messages{
        {roleSystem, conversationPrompt(action, question)},
        {roleUser, contentHeading + m_aiInput +
                       QStringLiteral("\n\nQuestion about the OCR content:\n") + question},
    };
    const TaskHandle task;
    m_activeTask = task;
    const quint64 generation = ++m_conversationGeneration;
    runFirstAnswer(shared_from_this(), task, generation, std::move(messages));
}

QCoro::Task<> ResultPanelViewModel::runFirstAnswer(std::shared_ptr<ResultPanelViewModel> self,
                                                   TaskHandle task, quint64 generation,
                                                   QList<DeepSeek::Message> messages) {
    const std::shared_ptr<const ModelClientProtocol> client = self->m_services.aiService.client;
    FragmentStream stream = client->stream(std::move(messages), AIService::temperature);
    stream.cancelWith(task);
    while (true) {
        std::optional<QString> fragment;
        std::exception_ptr failure;
        try {
            fragment = co_await stream.next();
        } catch (...) {
            failure = std::current_exception();
        }
        const bool cancelled = task.isCancelled();
        if (failure) {
            if (!cancelled) {
                self->setErrorMessage(describeError(failure));
            }
            break;
        }
        if (!fragment) {
            if (!cancelled && TextUtilities::isBlank(self->m_aiOutput)) {
                self->setErrorMessage(emptyAnswer());
            } else if (!cancelled) {
                self->writeHistory(self->conversationTranscript());
            }
            break;
        }
        if (cancelled) {
            break;
        }
        self->append(self->m_aiOutput, *fragment, &ResultPanelViewModel::aiOutputChanged);
    }
    // Only the newest conversation's answer owns the flag: a replaced one
    // must not clear the answer that streams now.
    if (generation == self->m_conversationGeneration) {
        self->setIsAIStreaming(false);
    }
}

void ResultPanelViewModel::askFollowUp(const std::optional<QString>& question) {
    const QString trimmed = TextUtilities::trimmed(question.value_or(m_followUpPrompt));
    if (!m_selectedAIAction || trimmed.isEmpty() || m_isAIStreaming || isFollowUpStreaming() ||
        m_aiOutput.isEmpty()) {
        return;
    }
    const QString subject = m_aiInput.isEmpty() ? m_originalText : m_aiInput;
    QList<DeepSeek::Message> messages{
        {roleSystem, conversationPrompt(*m_selectedAIAction, trimmed)},
        {roleUser, contentHeading + subject +
                       QStringLiteral("\n\nInitial question about the OCR content:\n") +
                       m_initialQuestion},
        {roleAssistant, m_aiOutput},
    };
    for (const FollowUpMessage& earlier : std::as_const(m_followUps)) {
        if (earlier.answer.isEmpty()) {
            continue;
        }
        messages.append({roleUser, earlier.question});
        messages.append({roleAssistant, earlier.answer});
    }
    messages.append(
        {roleUser,
         QStringLiteral("Follow-up question about the OCR content unless explicitly stated "
                        "otherwise:\n") +
             trimmed});

    setFollowUpPrompt(QString());
    const FollowUpMessage followUp{QUuid::createUuid(), trimmed, QString(), true};
    QList<FollowUpMessage> followUps = m_followUps;
    followUps.append(followUp);
    setFollowUps(followUps);

    // Replaced, not cancelled: a translation still running goes on.
    const TaskHandle task;
    m_activeTask = task;
    runFollowUp(shared_from_this(), task, followUp.id, std::move(messages));
}

QCoro::Task<> ResultPanelViewModel::runFollowUp(std::shared_ptr<ResultPanelViewModel> self,
                                                TaskHandle task, QUuid id,
                                                QList<DeepSeek::Message> messages) {
    const std::shared_ptr<const ModelClientProtocol> client = self->m_services.aiService.client;
    FragmentStream stream = client->stream(std::move(messages), AIService::temperature);
    stream.cancelWith(task);
    while (true) {
        std::optional<QString> fragment;
        std::exception_ptr failure;
        try {
            fragment = co_await stream.next();
        } catch (...) {
            failure = std::current_exception();
        }
        if (task.isCancelled()) {
            break;
        }
        const qsizetype index = self->followUpIndex(id);
        if (index < 0) {
            // The conversation was closed or replaced.
            break;
        }
        const bool empty =
            !failure && !fragment && TextUtilities::isBlank(self->m_followUps.at(index).answer);
        if (failure || empty) {
            QList<FollowUpMessage> followUps = self->m_followUps;
            followUps[index].answer = failure ? describeError(failure) : emptyAnswer();
            self->setFollowUps(followUps);
            break;
        }
        if (!fragment) {
            self->writeHistory(self->conversationTranscript());
            break;
        }
        self->append(self->m_followUps[index].answer, *fragment,
                     &ResultPanelViewModel::followUpsChanged);
    }
    const qsizetype index = self->followUpIndex(id);
    if (index >= 0 && self->m_followUps.at(index).isStreaming) {
        QList<FollowUpMessage> followUps = self->m_followUps;
        followUps[index].isStreaming = false;
        self->setFollowUps(followUps);
    }
}

void ResultPanelViewModel::closeAIConversation() {
    m_activeTask.cancel();
    setIsAIStreaming(false);
    setIsTranslating(false);
    stopFollowUpStreaming();

    setSelectedAIAction(std::nullopt);
    setInitialQuestion(QString());
    setAIOutput(QString());
    setFollowUpPrompt(QString());
    setFollowUps({});
    setErrorMessage(std::nullopt);
}

QString ResultPanelViewModel::conversationTranscript() const {
    QList<std::pair<QString, QString>> turns{{m_initialQuestion, m_aiOutput}};
    for (const FollowUpMessage& followUp : m_followUps) {
        turns.append({followUp.question, followUp.answer});
    }
    QStringList parts;
    for (const auto& [question, answer] : std::as_const(turns)) {
        QStringList turn;
        if (!question.isEmpty()) {
            turn.append(question);
        }
        if (!answer.isEmpty()) {
            turn.append(answer);
        }
        if (!turn.isEmpty()) {
            parts.append(turn.join(QLatin1Char('\n')));
        }
    }
    return parts.join(QStringLiteral("\n\n"));
}

QString ResultPanelViewModel::conversationPrompt(AIAction action, const QString& question) const {
    QRandomGenerator& random = m_services.random ? *m_services.random : *QRandomGenerator::global();
    return AIActions::ocrConversationSystemPrompt(action, m_replyLanguage, question, random);
}

void ResultPanelViewModel::setHistoryRecord(const QUuid& id) {
    m_historyRecord = id;
}

void ResultPanelViewModel::writeHistory(const QString& result) const {
    if (!m_history) {
        return;
    }
    if (m_historyRecord) {
        m_history->updateResult(*m_historyRecord, result);
    } else {
        m_history->updateLatestResult(m_originalText, result);
    }
}

// Published fields

void ResultPanelViewModel::setTranslation(const QString& text) {
    if (text == m_translation) {
        return;
    }
    m_translation = text;
    emit translationChanged();
    refreshDerived();
}

// Streamed text grows in place: a copy of the whole text per fragment would
// make a long answer cost the square of its length.
void ResultPanelViewModel::append(QString& text, const QString& fragment,
                                  void (ResultPanelViewModel::*changed)()) {
    if (fragment.isEmpty()) {
        return;
    }
    text += fragment;
    emit(this->*changed)();
    refreshDerived();
}

void ResultPanelViewModel::setIsTranslating(bool translating) {
    if (translating == m_isTranslating) {
        return;
    }
    m_isTranslating = translating;
    emit isTranslatingChanged();
}

void ResultPanelViewModel::setErrorMessage(const std::optional<QString>& message) {
    if (message == m_errorMessage) {
        return;
    }
    m_errorMessage = message;
    emit errorMessageChanged();
}

void ResultPanelViewModel::setSelectedAIAction(std::optional<AIAction> action) {
    if (action == m_selectedAIAction) {
        return;
    }
    m_selectedAIAction = action;
    emit selectedAIActionChanged();
    refreshDerived();
}

void ResultPanelViewModel::setInitialQuestion(const QString& question) {
    if (question == m_initialQuestion) {
        return;
    }
    m_initialQuestion = question;
    emit initialQuestionChanged();
}

void ResultPanelViewModel::setAIOutput(const QString& output) {
    if (output == m_aiOutput) {
        return;
    }
    m_aiOutput = output;
    emit aiOutputChanged();
    refreshDerived();
}

void ResultPanelViewModel::setIsAIStreaming(bool streaming) {
    if (streaming == m_isAIStreaming) {
        return;
    }
    m_isAIStreaming = streaming;
    emit isAIStreamingChanged();
    refreshDerived();
}

void ResultPanelViewModel::setFollowUps(const QList<FollowUpMessage>& followUps) {
    if (followUps == m_followUps) {
        return;
    }
    m_followUps = followUps;
    emit followUpsChanged();
    refreshDerived();
}

void ResultPanelViewModel::stopFollowUpStreaming() {
    QList<FollowUpMessage> followUps = m_followUps;
    for (FollowUpMessage& followUp : followUps) {
        followUp.isStreaming = false;
    }
    setFollowUps(followUps);
}

qsizetype ResultPanelViewModel::followUpIndex(const QUuid& id) const {
    for (qsizetype i = 0; i < m_followUps.size(); ++i) {
        if (m_followUps.at(i).id == id) {
            return i;
        }
    }
    return -1;
}

void ResultPanelViewModel::refreshDerived() {
    const Derived now{hasConversation(), isFollowUpStreaming(), canSubmitPrompt(),
                      canShowOverlay()};
    const Derived before = m_derived;
    m_derived = now;
    if (now.hasConversation != before.hasConversation) {
        emit hasConversationChanged();
    }
    if (now.isFollowUpStreaming != before.isFollowUpStreaming) {
        emit isFollowUpStreamingChanged();
    }
    if (now.canSubmitPrompt != before.canSubmitPrompt) {
        emit canSubmitPromptChanged();
    }
    if (now.canShowOverlay != before.canShowOverlay) {
        emit canShowOverlayChanged();
    }
}
