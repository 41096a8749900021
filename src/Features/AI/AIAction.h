#pragma once

#include <QList>
#include <QRandomGenerator>
#include <QString>

#include <optional>

// What the result panel can do with recognised text.
enum class AIAction {
    explain,
    whatIsThis,
    summarize,
    translateBetter,
};

// The actions' raw values and every AI system prompt. The builders are pure
// text functions apart from the locale data, the preferred languages and
// the random pick; they may run on any thread. The random source is the
// system's shared generator unless a caller hands in its own.
namespace AIActions {

// In declaration order.
QList<AIAction> allCases();
// The case name ("whatIsThis"); also the action's identity and its
// encoded form.
QString rawValue(AIAction action);
// Exact, case-sensitive match of a raw value.
std::optional<AIAction> fromRawValue(const QString& raw);

// The action prompt, naming the language of the tag as handed in.
QString systemPrompt(AIAction action, const QString& targetLanguage);

// The action prompt followed by the persona section (none for
// translateBetter).
QString conversationSystemPrompt(AIAction action, const QString& targetLanguage,
                                 const std::optional<QString>& currentQuestion,
                                 QRandomGenerator& random = *QRandomGenerator::global());

// Every turn of a result-panel conversation: the conversation prompt for
// the normalised reply tag, then the paragraph that keeps the recognised
// text the subject and fixes the reply language.
QString ocrConversationSystemPrompt(AIAction action, const QString& replyLanguage,
                                    const std::optional<QString>& currentQuestion,
                                    QRandomGenerator& random = *QRandomGenerator::global());

// Every turn of the chat. An empty reply tag falls back to the system's
// first preferred language, else "zh-Hans".
QString directConversationSystemPrompt(const QString& replyLanguage,
                                       const std::optional<QString>& currentQuestion,
                                       QRandomGenerator& random = *QRandomGenerator::global());

} // namespace AIActions
