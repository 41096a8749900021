#include "support/WorkflowHarness.h"

#include "Features/Capture/CaptureController.h"
#include "Features/Capture/CaptureOverlayView.h"
#include "Features/Capture/CaptureOverlayWindow.h"
#include "Features/History/HistoryStore.h"
#include "Features/Result/ResultPanelWindow.h"
#include "Features/Result/ResultWindowPresenter.h"
#include "Features/Selection/MiniPopoverPresenter.h"
#include "Features/Translate/TranslationService.h"
#include "Platform/Environment/Environment.h"
#include "Platform/PlatformLayers.h"
#include "support/FakeSpeaker.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

void sendMouse(QWidget* view, QEvent::Type type, QPointF point, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent event(type, point, view->mapToGlobal(point), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

CaptureOverlayView* firstOverlay(const AppState& state) {
    auto& controller = const_cast<AppState&>(state).captureController();
    for (const auto& window : controller.overlayWindows()) {
        if (window && window->isVisible()) {
            return window->overlayView();
        }
    }
    return nullptr;
}

} // namespace

HistoryStore& WorkflowHarness::sharedHistory() {
    static QTemporaryDir folder;
    static HistoryStore* store = [] {
        TestEnvironment environment;
        environment.setVariable(QStringLiteral("XDG_STATE_HOME"), folder.path());
        return &HistoryStore::shared();
    }();
    return *store;
}

WorkflowHarness::WorkflowHarness() {
    sharedHistory().clear();
    PlatformLayers::setScreenGrabber(grabber);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        grabber->displayList = {{screen->name(), QRectF(screen->geometry()), 1.0}};
    }

    ResultWindowPresenter& presenter = ResultWindowPresenter::shared();
    presenter.close();
    std::weak_ptr<FakeModelClient> weakModel = model;
    presenter.setServicesFactory([weakModel] {
        ResultPanelViewModel::Services services;
        services.translationService = TranslationService(weakModel.lock());
        services.aiService = AIService(weakModel.lock());
        services.speaker = std::make_unique<FakeSpeaker>(std::make_shared<FakeSpeaker::Log>());
        return services;
    });
    presenter.setContentFactory(
        [this](const std::shared_ptr<ResultPanelViewModel>&, std::function<void()>) {
            auto* content = new QWidget();
            contents.append(content);
            return content;
        });

    state = std::make_unique<AppState>(engine, TranslationService(model));
    state->setNotifier(notifier);
    state->captureController().setOwnWindowHider([] { return false; });
}

WorkflowHarness::~WorkflowHarness() {
    state.reset();
    ResultWindowPresenter& presenter = ResultWindowPresenter::shared();
    presenter.close();
    presenter.setContentFactory({});
    presenter.setServicesFactory({});
    PlatformLayers::setScreenGrabber(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void WorkflowHarness::chooseRegion(const QRectF& rect) {
    CaptureOverlayView* view = firstOverlay(*state);
    QVERIFY2(view != nullptr, "no region selection is open");
    const QPointF from = view->mapFromGlobal(rect.topLeft().toPoint());
    const QPointF to = view->mapFromGlobal(rect.bottomRight().toPoint());
    sendMouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    sendMouse(view, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    sendMouse(view, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

void WorkflowHarness::cancelRegion() {
    CaptureOverlayView* view = firstOverlay(*state);
    QVERIFY2(view != nullptr, "no region selection is open");
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(view, &escape);
}

bool WorkflowHarness::regionSelectionIsOpen() const {
    return state->captureController().isOpen();
}

void WorkflowHarness::frontAppSelects(const QString& text) {
    desktop.primarySelection().selected =
        text.isNull() ? std::nullopt : std::optional<QString>(text);
    FakePasteboard* pasteboard = &desktop.pasteboard();
    desktop.keyboard().onStroke = [this, pasteboard](KeyboardInjector::Key key,
                                                     Qt::KeyboardModifiers) {
        if (key == KeyboardInjector::Key::V) {
            pastedTexts.append(pasteboard->text().value_or(QString()));
            pasteboard->serveRequest();
        }
    };
}

QWidget* WorkflowHarness::resultContent() const {
    ResultWindowPresenter& presenter = ResultWindowPresenter::shared();
    if (!presenter.panel() || !presenter.panel()->isVisible() || contents.isEmpty()) {
        return nullptr;
    }
    return contents.last();
}

std::shared_ptr<ResultPanelViewModel> WorkflowHarness::latestResult() const {
    return ResultWindowPresenter::shared().latestViewModel();
}

QString WorkflowHarness::summary() const {
    QStringList parts;
    const QList<HistoryRecord>& records = sharedHistory().records();
    if (!records.isEmpty()) {
        parts.append(records.first().recordType);
    }
    if (resultContent() != nullptr) {
        parts.append(QStringLiteral("panel"));
        if (latestResult()->isTranslating()) {
            parts.append(QStringLiteral("translating"));
        }
        if (latestResult()->selectedAIAction()) {
            parts.append(QStringLiteral("asking"));
        }
    }
    if (!notifier->posted.isEmpty()) {
        parts.append(QStringLiteral("notified"));
    }
    if (QWidget* card = MiniPopoverPresenter::shared().panel(); card && card->isVisible()) {
        parts.append(QStringLiteral("card"));
    }
    if (!pastedTexts.isEmpty()) {
        parts.append(QStringLiteral("pasted"));
    }
    return parts.join(QLatin1Char(' '));
}

void WorkflowHarness::finishCapture() {
    engine->enqueue(FakeOCREngine::paragraphs({QStringLiteral("Framed words")}));
    chooseRegion(QRectF(20, 20, 200, 80));
    QTRY_VERIFY_WITH_TIMEOUT(!sharedHistory().records().isEmpty(), 10000);
}
