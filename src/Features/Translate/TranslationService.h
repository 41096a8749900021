#pragma once

#include <QString>

#include <optional>

// Turns a request to translate a text into a chosen language into a model
// request: detects the text's language on the device, switches the target
// away from the text's own language and builds the translator prompt.
class TranslationService {
public:
    // The detected language and the target a request uses.
    struct Target {
        std::optional<QString> sourceLanguage;
        QString targetLanguage;
    };

    // The text's dominant language, or nullopt for fewer than two
    // characters (after trimming) or a text with no language to tell.
    // Synchronous; callable from any thread.
    static std::optional<QString> detectLanguage(const QString& text);

    // Detects the text's language; when its normalised tag equals the
    // normalised target, the target becomes "zh-Hans" for English and
    // "en" otherwise. Any other target is used exactly as handed in.
    static Target resolveTarget(const QString& text, const QString& targetLanguage);

    // The user's template from the preferences, read at every call, with
    // "{language}" and then "{tag}" replaced; the built-in translator
    // prompt when that comes out empty.
    static QString systemPrompt(const QString& targetLanguage);
};
