#pragma once

#include "Core/Async/TaskHandle.h"
#include "Features/Translate/TranslationResult.h"
#include "Services/DeepSeek.h"
#include "Services/ModelClient.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

// Turns a request to translate a text into a chosen language into a model
// request: detects the text's language on the device, switches the target
// away from the text's own language and builds the translator prompt.
class TranslationService {
public:
    // Over a model client with its defaults, so each request resolves the
    // stored service configuration afresh.
    TranslationService();
    explicit TranslationService(std::shared_ptr<const ModelClientProtocol> client);

    const std::shared_ptr<const ModelClientProtocol>& client() const { return m_client; }

    // The whole translation at temperature 0.2; throws what the model
    // client throws. Cancelling the task cancels the request.
    QCoro::Task<TranslationResult> translate(QString text, QString targetLanguage,
                                             TaskHandle task = TaskHandle()) const;
    // The translation's fragments, returned at once; detection, the target
    // switch and the messages are worked out before it returns.
    FragmentStream stream(const QString& text, const QString& targetLanguage) const;

    // The system prompt for the target, then the text exactly as handed in.
    static QList<DeepSeek::Message> messages(const QString& text, const QString& targetLanguage);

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

    static constexpr double temperature = 0.2;

private:
    std::shared_ptr<const ModelClientProtocol> m_client;
};
