#pragma once

#include "Features/AI/AIAction.h"
#include "Features/OCR/OCRResult.h"
#include "Features/Result/ResultPanelViewModel.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QPropertyAnimation;
class QWidget;
class ResultPanelWindow;

// Owns the application's one result panel: builds a view model for every
// new result, shows it, keeps the latest model after the panel closes so it
// can be shown again, and keeps the panel's level in step with the
// always-on-top setting. Main thread only.
//
// Every showing builds new content for the panel from the model (the
// content factory) and discards the previous content. Content never
// cancels its model: a new model cancels the previous one here, Esc and
// the window's own close button cancel the shown one, and a model shown
// again keeps whatever it streams.
class ResultWindowPresenter : public QObject {
    Q_OBJECT

public:
    static constexpr QSize initialSize{460, 460};
    static constexpr QSize minimumSize{420, 400};
    // The fade when a showing finds the panel on screen.
    static constexpr std::chrono::milliseconds fadeDuration{140};

    // Builds the panel's content over a model; onClose is the content's
    // exit command (the presenter's close()).
    using ContentFactory = std::function<QWidget*(
        const std::shared_ptr<ResultPanelViewModel>& viewModel, std::function<void()> onClose)>;
    using ServicesFactory = std::function<ResultPanelViewModel::Services()>;

    static ResultWindowPresenter& shared();

    explicit ResultWindowPresenter(QObject* parent = nullptr);
    ~ResultWindowPresenter() override;

    // A recognition: the model gets the full text, the result and the image
    // (laid out at its pixel size); then translates and opens the action's
    // conversation as asked.
    void show(const OCRResult& ocrResult, const std::optional<QImage>& image,
              bool translateImmediately, std::optional<AIAction> initialAIAction);
    // Plain text with a translation already known; translates nothing.
    void show(const QString& text, const QString& translation);
    // The same for a history record reopened: the panel's later results go
    // into that record.
    void show(const QString& text, const QString& translation, const QUuid& historyRecord);

    // The model shown last; kept after the panel closes.
    const std::shared_ptr<ResultPanelViewModel>& latestViewModel() const { return m_latest; }
    // The latest model's translation holds more than blanks.
    bool hasTranslationResult() const;
    // Shows the latest model again, else tells that there is none.
    void showLatest();
    // Reads "zelto.resultWindowAlwaysOnTop" again for a held panel.
    void refreshWindowLevel();
    // Cancels the latest model and drops the panel; the next showing
    // builds a new, centred one.
    void close();

    // The held panel (also while hidden by its close button), else null.
    ResultPanelWindow* panel() const { return m_window; }

    // The content the panel hosts; the default is the result panel's view.
    void setContentFactory(ContentFactory factory);
    // What new models talk to; the default is Services::standard().
    void setServicesFactory(ServicesFactory factory);

private:
    void show(const std::shared_ptr<ResultPanelViewModel>& viewModel);
    ResultPanelWindow* createPanel(QWidget* content);
    void fadeIn();

    QPointer<ResultPanelWindow> m_window;
    std::shared_ptr<ResultPanelViewModel> m_latest;
    QPointer<QPropertyAnimation> m_fade;
    ContentFactory m_contentFactory;
    ServicesFactory m_servicesFactory;
};
