#include "Features/Translate/TranslationService.h"

#include "Core/TextUtilities.h"
#include "Platform/LanguageRecognition/LanguageRecognizer.h"
#include "Platform/Preferences/Preferences.h"
#include "Services/AppConfig.h"
#include "Services/LanguageNames.h"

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
