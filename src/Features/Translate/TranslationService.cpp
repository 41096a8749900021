#include "Features/Translate/TranslationService.h"

#include "Core/TextUtilities.h"
#include "Platform/LanguageRecognition/LanguageRecognizer.h"
#include "Platform/Preferences/Preferences.h"
#include "Services/AppConfig.h"
#include "Services/LanguageNames.h"

#include <QDateTime>
#include <QUuid>

TranslationService::TranslationService()
    : m_client(std::make_shared<ModelClient>()) {
}

TranslationService::TranslationService(std::shared_ptr<const ModelClientProtocol> client)
    : m_client(std::move(client)) {
}

QList<DeepSeek::Message> TranslationService::messages(const QString& text,
                                                      const QString& targetLanguage) {
    return {DeepSeek::Message{QStringLiteral("system"), systemPrompt(targetLanguage)},
            DeepSeek::Message{QStringLiteral("user"), text}};
}

QCoro::Task<TranslationResult> TranslationService::translate(QString text, QString targetLanguage,
                                                             TaskHandle task) const {
    const Target target = resolveTarget(text, targetLanguage);
    // Keep the client alive across the wait even if this service goes away.
    const std::shared_ptr<const ModelClientProtocol> client = m_client;
    QList<DeepSeek::Message> request = messages(text, target.targetLanguage);
    QString answer = co_await client->complete(std::move(request), temperature, task);
    TranslationResult result;
    result.id = QUuid::createUuid();
    result.sourceText = text;
    result.translatedText = answer;
    result.sourceLanguage = target.sourceLanguage;
    result.targetLanguage = target.targetLanguage;
    result.createdAt = QDateTime::currentDateTimeUtc();
    co_return result;
}

FragmentStream TranslationService::stream(const QString& text,
                                          const QString& targetLanguage) const {
    const Target target = resolveTarget(text, targetLanguage);
    return m_client->stream(messages(text, target.targetLanguage), temperature);
}

std::optional<QString> TranslationService::detectLanguage(const QString& text) {
    const QString trimmed = TextUtilities::trimmed(text);
    if (TextUtilities::characterCount(trimmed) < 2) {
        return std::nullopt;
    }
    return LanguageRecognizer::dominantLanguage(trimmed);
}

TranslationService::Target TranslationService::resolveTarget(const QString& text,
                                                             const QString& targetLanguage) {
    Target target{detectLanguage(text), targetLanguage};
    if (target.sourceLanguage) {
        const QString normalizedTarget = AppConfig::normalizeLanguageTag(targetLanguage);
        if (AppConfig::normalizeLanguageTag(*target.sourceLanguage) == normalizedTarget) {
            target.targetLanguage = normalizedTarget == QLatin1String("en")
                                        ? QStringLiteral("zh-Hans")
                                        : QStringLiteral("en");
        }
    }
    return target;
}

QString TranslationService::systemPrompt(const QString& targetLanguage) {
    const QString name = LanguageNames::englishName(targetLanguage);
    QString prompt = Preferences::string(PreferenceKeys::translationPrompt).value_or(QString());
    prompt.replace(QStringLiteral("{language}"), name);
    prompt.replace(QStringLiteral("{tag}"), targetLanguage);
    if (!prompt.isEmpty()) {
        return prompt; // a template of blanks is the user's choice too
    }
    return QStringLiteral("You are a precise professional translator. Translate the user's text "
                          "into ") +
           name + QStringLiteral(" (BCP-47: ") + targetLanguage +
           QStringLiteral("). Preserve paragraphs, formatting, tone, names, numbers, and code. "
                          "Return only the translation.");
}
