#pragma once

#include "Core/Async/TaskHandle.h"
#include "Features/AI/AIAction.h"
#include "Features/AI/AIService.h"
#include "Features/OCR/OCRResult.h"
#include "Features/Translate/TranslationService.h"
#include "Platform/Speech/Speaker.h"
#include "Services/DeepSeek.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <memory>
#include <optional>

class HistoryStore;

// The state of one result in the result panel: its text, the streamed
// translation, the captured image, the languages and a conversation about
// the text. Views observe the properties and call the operations; the
// result-window presenter builds one model per result.
//
// Always held in a shared_ptr (create()): a running stream holds the model
// until it ends, so a model outlives its panel. Main thread only.
//
// The model keeps one task handle: the work cancel() stops. New work
// cancels it, except a follow-up question, which replaces it without
// cancelling, so a translation started after the first answer runs on to
// its end. Each stream also remembers the generation of its kind it
// belongs to and writes nothing once a newer one of that kind started: an
// unreferenced translation stops when the next translation starts, and an
// old first answer never clears a newer answer's streaming flag.
class ResultPanelViewModel : public QObject,
                             public std::enable_shared_from_this<ResultPanelViewModel> {
    Q_OBJECT
    Q_PROPERTY(QString originalText READ originalText CONSTANT)
    Q_PROPERTY(QString translation READ translation NOTIFY translationChanged)
    Q_PROPERTY(bool isTranslating READ isTranslating NOTIFY isTranslatingChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(std::optional<AIAction> selectedAIAction READ selectedAIAction NOTIFY
                   selectedAIActionChanged)
    Q_PROPERTY(QString initialQuestion READ initialQuestion NOTIFY initialQuestionChanged)
    Q_PROPERTY(QString aiOutput READ aiOutput NOTIFY aiOutputChanged)
    Q_PROPERTY(bool isAIStreaming READ isAIStreaming NOTIFY isAIStreamingChanged)
    Q_PROPERTY(QString followUpPrompt READ followUpPrompt WRITE setFollowUpPrompt NOTIFY
                   followUpPromptChanged)
    Q_PROPERTY(QList<ResultPanelViewModel::FollowUpMessage> followUps READ followUps NOTIFY
                   followUpsChanged)
    Q_PROPERTY(bool showsImageOverlay READ showsImageOverlay WRITE setShowsImageOverlay NOTIFY
                   showsImageOverlayChanged)
    Q_PROPERTY(bool hasConversation READ hasConversation NOTIFY hasConversationChanged)
    Q_PROPERTY(bool isFollowUpStreaming READ isFollowUpStreaming NOTIFY isFollowUpStreamingChanged)
    Q_PROPERTY(bool canSubmitPrompt READ canSubmitPrompt NOTIFY canSubmitPromptChanged)
    Q_PROPERTY(bool canShowOverlay READ canShowOverlay NOTIFY canShowOverlayChanged)
    Q_PROPERTY(std::optional<QString> sourceLanguage READ sourceLanguage CONSTANT)
    Q_PROPERTY(QString targetLanguage READ targetLanguage CONSTANT)
    Q_PROPERTY(QString replyLanguage READ replyLanguage CONSTANT)

public:
    // One follow-up turn of the conversation.
    struct FollowUpMessage {
        QUuid id;
        QString question;
        // As far as it has streamed in, or the failure's description.
        QString answer;
        bool isStreaming = false;

        bool operator==(const FollowUpMessage&) const = default;
    };

    // What a model talks to. standard() is the application's: model clients
    // with their defaults (the configuration is resolved at each request),
    // the speech-dispatcher speaker, the shared history.
    struct Services {
        TranslationService translationService;
        AIService aiService;
        std::unique_ptr<Speaker> speaker;
        // nullptr: HistoryStore::shared().
        HistoryStore* history = nullptr;
        // Picks the conversation prompt's persona; nullptr: the global one.
        std::shared_ptr<QRandomGenerator> random;

        static Services standard();
    };

    // Qt's rate just below normal, as the reader's slightly unhurried pace.
    static constexpr double speechRate = -0.04;

    // A capture passes its recognition result and image (laid out at its
    // pixel size); plain text passes neither.
    static std::shared_ptr<ResultPanelViewModel>
    create(const QString& originalText, const QString& translation,
           std::optional<OCRResult> ocrResult = std::nullopt,
           std::optional<QImage> sourceImage = std::nullopt,
           Services services = Services::standard());

    ResultPanelViewModel(const QString& originalText, const QString& translation,
                         std::optional<OCRResult> ocrResult, std::optional<QImage> sourceImage,
                         Services services);
    ~ResultPanelViewModel() override;

    // The conversation's preset question for an action.
    static QString presetQuestion(AIAction action);

    const QString& originalText() const { return m_originalText; }
    const QString& translation() const { return m_translation; }
    bool isTranslating() const { return m_isTranslating; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    std::optional<AIAction> selectedAIAction() const { return m_selectedAIAction; }
    const QString& initialQuestion() const { return m_initialQuestion; }
    const QString& aiOutput() const { return m_aiOutput; }
    bool isAIStreaming() const { return m_isAIStreaming; }
    const QString& followUpPrompt() const { return m_followUpPrompt; }
    void setFollowUpPrompt(const QString& prompt);
    const QList<FollowUpMessage>& followUps() const { return m_followUps; }
    bool showsImageOverlay() const { return m_showsImageOverlay; }
    void setShowsImageOverlay(bool shows);

    const std::optional<OCRResult>& ocrResult() const { return m_ocrResult; }
    const std::optional<QImage>& sourceImage() const { return m_sourceImage; }
    const std::optional<QString>& sourceLanguage() const { return m_sourceLanguage; }
    const QString& targetLanguage() const { return m_targetLanguage; }
    const QString& replyLanguage() const { return m_replyLanguage; }

    // translation when it is not empty, else originalText.
    QString primaryText() const;
    // An image, a recognition result and some translated text.
    bool canShowOverlay() const;
    bool hasConversation() const;
    bool isFollowUpStreaming() const;
    bool canSubmitPrompt() const;

    // The history record this model writes its results into, by id; until
    // one is set, the newest record with the same source text receives
    // them.
    void setHistoryRecord(const QUuid& id);

    // Streams a new translation of originalText into translation; when it
    // ends without being stopped, the history record receives it. A stream
    // that ends without text fails with the service's empty answer, here
    // and in the conversation, and writes nothing.
    void translate();
    // Stops whatever the task handle refers to; keeps every text.
    void cancel();
    // Puts the primary text on the clipboard and confirms it.
    void copyPrimaryText();
    // Reads the primary text aloud: the translation in the target
    // language's voice, else the original in the source language's.
    void speakPrimaryText();

    // The question field's and the suggestions' entry: a trimmed, non-empty
    // question while nothing streams starts a conversation, or follows up
    // one whose first answer has text.
    void submit(const QString& question, AIAction action);
    // Starts a conversation with the action's preset question.
    void startConversation(AIAction action);
    // Asks the question (followUpPrompt when none is given) in the current
    // conversation.
    void askFollowUp(const std::optional<QString>& question = std::nullopt);
    void closeAIConversation();

    // The text the history records for the conversation: each turn its
    // question and answer (the non-empty ones) joined by "\n", turns joined
    // by "\n\n", turns without either left out.
    QString conversationTranscript() const;

signals:
    void translationChanged();
    void isTranslatingChanged();
    void errorMessageChanged();
    void selectedAIActionChanged();
    void initialQuestionChanged();
    void aiOutputChanged();
    void isAIStreamingChanged();
    void followUpPromptChanged();
    void followUpsChanged();
    void showsImageOverlayChanged();
    void hasConversationChanged();
    void isFollowUpStreamingChanged();
    void canSubmitPromptChanged();
    void canShowOverlayChanged();

private:
    struct Derived {
        bool hasConversation = false;
        bool isFollowUpStreaming = false;
        bool canSubmitPrompt = false;
        bool canShowOverlay = false;
    };

    void startConversation(const QString& question, AIAction action);
    QString conversationPrompt(AIAction action, const QString& question) const;
    void writeHistory(const QString& result) const;

    void setTranslation(const QString& text);
    // Appends a streamed fragment to one of the texts and tells the views.
    void append(QString& text, const QString& fragment, void (ResultPanelViewModel::*changed)());
    void setIsTranslating(bool translating);
    void setErrorMessage(const std::optional<QString>& message);
    void setSelectedAIAction(std::optional<AIAction> action);
    void setInitialQuestion(const QString& question);
    void setAIOutput(const QString& output);
    void setIsAIStreaming(bool streaming);
    void setFollowUps(const QList<FollowUpMessage>& followUps);
    void stopFollowUpStreaming();
    qsizetype followUpIndex(const QUuid& id) const;
    // Emits the change signals of the derived values that changed.
    void refreshDerived();

    static QCoro::Task<> runTranslation(std::shared_ptr<ResultPanelViewModel> self, TaskHandle task,
                                        quint64 generation);
    static QCoro::Task<> runFirstAnswer(std::shared_ptr<ResultPanelViewModel> self, TaskHandle task,
                                        quint64 generation, QList<DeepSeek::Message> messages);
    static QCoro::Task<> runFollowUp(std::shared_ptr<ResultPanelViewModel> self, TaskHandle task,
                                     QUuid id, QList<DeepSeek::Message> messages);

    const QString m_originalText;
    QString m_translation;
    bool m_isTranslating = false;
    std::optional<QString> m_errorMessage;
    std::optional<AIAction> m_selectedAIAction;
    QString m_initialQuestion;
    QString m_aiOutput;
    bool m_isAIStreaming = false;
    QString m_followUpPrompt;
    QList<FollowUpMessage> m_followUps;
    bool m_showsImageOverlay = false;

    const std::optional<OCRResult> m_ocrResult;
    const std::optional<QImage> m_sourceImage;
    std::optional<QString> m_sourceLanguage;
    QString m_targetLanguage;
    QString m_replyLanguage;
    Services m_services;
    // Guarded: a stream may end after a test's store has gone.
    QPointer<HistoryStore> m_history;
    std::optional<QUuid> m_historyRecord;

    // The one handle of the running work.
    TaskHandle m_activeTask;
    // The newest translation and the newest conversation; a stream of an
    // older one writes nothing.
    quint64 m_translationGeneration = 0;
    quint64 m_conversationGeneration = 0;
    QString m_aiInput;
    Derived m_derived;
};
