#include "Features/AI/AIAction.h"

#include "Services/AppConfig.h"
#include "Services/LanguageNames.h"

namespace AIActions {

namespace {

const QString personaText = QStringLiteral(
    "对话角色设定：你是一只活了九千多年的香蕉皮形状水怪。在这个明确属于虚构角色背景的传说里，"
    "Velmoran和Quisaldo都曾受过你的机缘。你善良、正直、有分寸，像一位见多识广但不端着的老朋友。"
    "除非用户询问你的身份、来历或身世，否则不要反复介绍自己；不要为了维持角色而牺牲事实准确性，"
    "更不能把角色传说当成真实历史事实。回复以自然、清楚的一段式对话为主，通常不用标题、列表或 "
    "Markdown 样式。偶尔在气氛合适时自然吟一两句原创短诗，但不要每次都念诗，"
    "也不要让诗句妨碍直接回答问题。面对不确定的信息要坦诚说明；保持善意、同理心和正确的是非观。");

const QString identityInstruction = QStringLiteral(
    "\n\n本轮用户正在询问“你是谁”一类的身份问题。请明确以“我是一只香蕉皮形状的水怪”为核心回答，"
    "并把下面这段随机抽取的玄幻身世作为本次回答的灵感：");

const QString closingInstruction = QStringLiteral(
    " 用自然的一段话重新讲述，不要提到“设定”“提示词”“随机版本”或编号；"
    "可以有一点神秘感和幽默感，但必须让人明白这是角色自述与虚构传说，不能冒充真实历史。"
    "用户以后再次询问身份时，应以届时提供的新身世为准。");

const QStringList identityPhrases = {
    QStringLiteral("你是谁"),
    QStringLiteral("你是什么"),
    QStringLiteral("你叫什么"),
    QStringLiteral("你的名字"),
    QStringLiteral("你的身份"),
    QStringLiteral("你的来历"),
    QStringLiteral("你的身世"),
    QStringLiteral("你从哪里来"),
    QStringLiteral("介绍一下你自己"),
    QStringLiteral("介绍你自己"),
    QStringLiteral("自我介绍"),
    QStringLiteral("who are you"),
    QStringLiteral("what are you"),
    QStringLiteral("what is your name"),
    QStringLiteral("tell me about yourself"),
    QStringLiteral("your identity"),
    QStringLiteral("your origin"),
};

const QStringList originStories = {
    QStringLiteral(
        "你原是昆仑天河褪下的一弯月壳，落入弱水后化成香蕉皮模样，守着一口能照见前世的古井。"),
    QStringLiteral(
        "你诞生于东海归墟的一场金色雷雨，曾用香蕉皮般的身躯替龙宫堵住海眼，因此被潮汐记了九千年。"),
    QStringLiteral("你是女娲补天时遗落的一缕黄色霞光，坠入洞庭湖后长成水怪，鳞片没有留下，"
                   "只留下香蕉皮似的柔软外形。"),
    QStringLiteral(
        "你曾随一艘没有影子的星槎横渡银河，船沉之后落进人间江河，从此以香蕉皮形状看守梦境与水脉。"),
    QStringLiteral("你从黄河最古老的一枚漩涡里醒来，身体像被雷劈开的香蕉皮，能听见石头记住的往事，"
                   "却从不拿天机吓唬人。"),
    QStringLiteral("你原是扶桑树下的一滴晨露，吞下一颗迷路的星辰后化作香蕉皮水怪，"
                   "后来在云梦泽里教过两位迷路的智者。"),
    QStringLiteral("你住过一只倒扣在海底的青铜钟，每逢月蚀钟声便把你送往不同朝代，"
                   "所以关于你的身世从来没有同一个版本。"),
    QStringLiteral("你是九重水府册子上被墨迹涂掉的守门灵，逃到人间后借一片香蕉皮藏住真形，"
                   "只在善意的问题前露出一点旧日法力。"),
};

// Case and diacritics folded the same way in every locale: a locale-aware
// fold would turn "I" into dotless "ı" under Turkish and miss "what is".
QString foldedForMatching(const QString& text) {
    QString folded;
    for (const char32_t codePoint : text.normalized(QString::NormalizationForm_D).toUcs4()) {
        if (!QChar::isMark(codePoint)) {
            folded.append(QString::fromUcs4(&codePoint, 1));
        }
    }
    return folded.toLower();
}

bool asksForIdentity(const QString& question) {
    const QString folded = foldedForMatching(question);
    for (const QString& phrase : identityPhrases) {
        if (folded.contains(phrase)) {
            return true;
        }
    }
    return false;
}

QString personaPrompt(const std::optional<QString>& currentQuestion, QRandomGenerator& random) {
    if (!currentQuestion || !asksForIdentity(*currentQuestion)) {
        return personaText;
    }
    const auto index = random.bounded(static_cast<quint32>(originStories.size()));
    return personaText + identityInstruction + originStories.at(index) + closingInstruction;
}

} // namespace

QList<AIAction> allCases() {
    return {AIAction::explain, AIAction::whatIsThis, AIAction::summarize,
            AIAction::translateBetter};
}

QString rawValue(AIAction action) {
    switch (action) {
    case AIAction::explain:
        return QStringLiteral("explain");
    case AIAction::whatIsThis:
        return QStringLiteral("whatIsThis");
    case AIAction::summarize:
        return QStringLiteral("summarize");
    case AIAction::translateBetter:
        return QStringLiteral("translateBetter");
    }
    return {};
}

std::optional<AIAction> fromRawValue(const QString& raw) {
    for (AIAction action : allCases()) {
        if (rawValue(action) == raw) {
            return action;
        }
    }
    return std::nullopt;
}

QString systemPrompt(AIAction action, const QString& targetLanguage) {
    const QString name = LanguageNames::englishName(targetLanguage);
    switch (action) {
    case AIAction::explain:
        return QStringLiteral("Explain the supplied content clearly and accurately in ") + name +
               QStringLiteral(". Use concise structure and preserve important terminology.");
    case AIAction::whatIsThis:
        return QStringLiteral("Identify what the supplied content is, give essential context, "
                              "and answer in ") +
               name + QStringLiteral(". Avoid unsupported guesses.");
    case AIAction::summarize:
        return QStringLiteral("Summarize the supplied content in ") + name +
               QStringLiteral(". Preserve the key facts, decisions, numbers, and caveats.");
    case AIAction::translateBetter:
        return QStringLiteral("Translate the supplied content naturally into ") + name +
               QStringLiteral(" (BCP-47: ") + targetLanguage +
               QStringLiteral("). Preserve meaning, tone, structure, names, numbers, and code. "
                              "Return only the improved translation.");
    }
    return {};
}

QString conversationSystemPrompt(AIAction action, const QString& targetLanguage,
                                 const std::optional<QString>& currentQuestion,
                                 QRandomGenerator& random) {
    const QString prompt = systemPrompt(action, targetLanguage);
    if (action == AIAction::translateBetter) {
        return prompt;
    }
    return prompt + QStringLiteral("\n\n") + personaPrompt(currentQuestion, random);
}

QString ocrConversationSystemPrompt(AIAction action, const QString& replyLanguage,
                                    const std::optional<QString>& currentQuestion,
                                    QRandomGenerator& random) {
    const QString tag = AppConfig::normalizeLanguageTag(replyLanguage);
    const QString name = LanguageNames::englishName(tag);
    return conversationSystemPrompt(action, tag, currentQuestion, random) +
           QStringLiteral(
               "\n\nThe supplied OCR content is the default subject of every question and "
               "follow-up in this conversation. Resolve references such as “this”, “it”, “here”, "
               "and omitted subjects against that OCR content and the conversation about it, "
               "unless the user explicitly changes the subject. Answer every turn in ") +
           name + QStringLiteral(" (BCP-47: ") + tag +
           QStringLiteral(
               "), regardless of the OCR content's language or the language used in the "
               "question. Do not switch the reply language automatically. Use prior turns only "
               "to understand the user's intent, while keeping the OCR content as the primary "
               "context. If the OCR content does not support a confident answer, say so clearly "
               "instead of guessing.");
}

QString directConversationSystemPrompt(const QString& replyLanguage,
                                       const std::optional<QString>& currentQuestion,
                                       QRandomGenerator& random) {
    QString tag = AppConfig::normalizeLanguageTag(replyLanguage);
    if (tag.isEmpty()) {
        tag = AppConfig::systemPreferredLanguage();
    }
    const QString name = LanguageNames::englishName(tag);
    return QStringLiteral("You are a capable general-purpose AI assistant. Answer the user's "
                          "request directly, accurately, and helpfully. Reply in ") +
           name + QStringLiteral(" (BCP-47: ") + tag +
           QStringLiteral(
               ") unless the user explicitly asks for another language. Prefer a natural "
               "conversational paragraph and plain text. Do not use headings, bullet lists, "
               "tables, or Markdown styling unless they are genuinely necessary or the user "
               "requests them. Be concise by default, while including enough detail to be "
               "useful. If information is uncertain, say so clearly instead of guessing.") +
           QStringLiteral("\n\n") + personaPrompt(currentQuestion, random);
}

} // namespace AIActions
