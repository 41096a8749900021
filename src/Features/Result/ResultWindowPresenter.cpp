#include "Features/Result/ResultWindowPresenter.h"

#include "Core/TextUtilities.h"
#include "Core/Theme/Surfaces.h"
#include "Core/Theme/Theme.h"
#include "Features/Result/ResultPanelView.h"
#include "Features/Result/ResultPanelWindow.h"
#include "Features/Toast/ToastWindow.h"
#include "Platform/Preferences/Preferences.h"
#include "Platform/Windows/WindowActivation.h"
#include "Platform/Windows/WorkspacePlacement.h"
#include "Services/AppConfig.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QWindow>

namespace {

bool alwaysOnTop() {
    return Preferences::boolean(PreferenceKeys::resultWindowAlwaysOnTop);
}

// The screen of the window with the keyboard focus, else the primary one.
QScreen* mainScreen() {
    if (QWindow* focused = QGuiApplication::focusWindow(); focused && focused->screen()) {
        return focused->screen();
    }
    return QGuiApplication::primaryScreen();
}

} // namespace

ResultWindowPresenter& ResultWindowPresenter::shared() {
    static ResultWindowPresenter presenter;
    return presenter;
}

ResultWindowPresenter::ResultWindowPresenter(QObject* parent)
    : QObject(parent)
    , m_contentFactory(&ResultPanelView::create)
    , m_servicesFactory(&ResultPanelViewModel::Services::standard) {
}

ResultWindowPresenter::~ResultWindowPresenter() {
    // Nobody can show the latest model again: its streams stop here rather
    // than hold it until they end (the shared presenter goes at exit, when
    // no stream can end any more).
    if (m_latest) {
        m_latest->cancel();
    }
    // The shared presenter outlives the application object, and a widget
    // must not be destroyed after it.
    if (QCoreApplication::instance() != nullptr) {
        delete m_window.data();
    }
}

void ResultWindowPresenter::setContentFactory(ContentFactory factory) {
    m_contentFactory = std::move(factory);
}

void ResultWindowPresenter::setServicesFactory(ServicesFactory factory) {
    m_servicesFactory = std::move(factory);
}

void ResultWindowPresenter::show(const OCRResult& ocrResult, const std::optional<QImage>& image,
                                 bool translateImmediately,
                                 std::optional<AIAction> initialAIAction) {
    std::optional<QImage> sourceImage;
    if (image) {
        // One point per pixel: the capture's device-pixel ratio is not the
        // panel's business.
        sourceImage = *image;
        sourceImage->setDevicePixelRatio(1.0);
    }
    const auto viewModel = ResultPanelViewModel::create(
        ocrResult.fullText(), QString(), ocrResult, std::move(sourceImage), m_servicesFactory());
    show(viewModel);
    if (translateImmediately) {
        viewModel->translate();
    }
    if (initialAIAction) {
        viewModel->startConversation(*initialAIAction);
    }
}

void ResultWindowPresenter::show(const QString& text, const QString& translation) {
    show(ResultPanelViewModel::create(text, translation, std::nullopt, std::nullopt,
                                      m_servicesFactory()));
}

void ResultWindowPresenter::show(const QString& text, const QString& translation,
                                 const QUuid& historyRecord) {
    const auto viewModel = ResultPanelViewModel::create(text, translation, std::nullopt,
                                                        std::nullopt, m_servicesFactory());
    viewModel->setHistoryRecord(historyRecord);
    show(viewModel);
}

bool ResultWindowPresenter::hasTranslationResult() const {
    return m_latest && !TextUtilities::isBlank(m_latest->translation());
}

void ResultWindowPresenter::showLatest() {
    if (m_latest) {
        // A copy: show() replaces m_latest with the very same model.
        const std::shared_ptr<ResultPanelViewModel> latest = m_latest;
        show(latest);
    } else {
        ToastWindow::show(QStringLiteral("还没有识别或翻译结果"), QStringLiteral("clock"));
    }
}

void ResultWindowPresenter::refreshWindowLevel() {
    if (m_window) {
        m_window->setFloating(alwaysOnTop());
    }
}

void ResultWindowPresenter::close() {
    if (m_latest) {
        m_latest->cancel();
    }
    if (ResultPanelWindow* window = m_window) {
        m_window = nullptr;
        window->hide();
        // Esc reaches here from inside the window's own key handler.
        window->deleteLater();
    }
}

void ResultWindowPresenter::show(const std::shared_ptr<ResultPanelViewModel>& viewModel) {
    if (m_latest && m_latest != viewModel) {
        m_latest->cancel();
    }
    m_latest = viewModel;

    QPointer<ResultWindowPresenter> presenter(this);
    QWidget* content = m_contentFactory(viewModel, [presenter]() {
        if (presenter) {
            presenter->close();
        }
    });

    if (ResultPanelWindow* window = m_window) {
        const bool wasVisible = window->isVisible();
        if (m_fade) {
            m_fade->stop();
        }
        window->setWindowOpacity(wasVisible ? 0.0 : 1.0);
        window->setContent(content);
        window->setFloating(alwaysOnTop());
        WindowActivation::bringToFront(window);
        if (wasVisible) {
            fadeIn();
        }
        return;
    }
    m_window = createPanel(content);
    WindowActivation::bringToFront(m_window);
}

ResultPanelWindow* ResultWindowPresenter::createPanel(QWidget* content) {
    auto* window = new ResultPanelWindow();
    window->setWindowTitle(QStringLiteral("Zelto"));
    window->setFloating(alwaysOnTop());
    window->setMinimumSize(minimumSize);
    window->resize(initialSize);
    window->setContent(content);
    zeWindowBackground(window);
    WorkspacePlacement::keepFloating(window);
    if (QScreen* screen = mainScreen()) {
        QRect frame(QPoint(0, 0), initialSize);
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    connect(window, &ResultPanelWindow::escapePressed, this, &ResultWindowPresenter::close);
    // The window's own close button only hides the panel (it is kept for
    // the next showing) and stops the model's streams, as leaving the
    // panel does.
    connect(window, &ResultPanelWindow::closedByUser, this, [this]() {
        if (m_latest) {
            m_latest->cancel();
        }
    });
    return window;
}

void ResultWindowPresenter::fadeIn() {
    auto* fade = new QPropertyAnimation(m_window, "windowOpacity", m_window);
    fade->setDuration(static_cast<int>(fadeDuration.count()));
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(Theme::Motion::easeOut());
    m_fade = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}
