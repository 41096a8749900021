#include "support/FakeResultPresenter.h"

#include "Features/Result/ResultPanelWindow.h"
#include "support/FakeSpeaker.h"

#include <QCoreApplication>
#include <QWidget>

FakeResultPresenter::FakeResultPresenter(HistoryStore& history)
    : m_presenter(std::make_unique<ResultWindowPresenter>()) {
    m_presenter->setServicesFactory([this, store = &history] {
        ResultPanelViewModel::Services services;
        services.translationService = TranslationService(translator);
        services.aiService = AIService(assistant);
        services.speaker = std::make_unique<FakeSpeaker>(std::make_shared<FakeSpeaker::Log>());
        services.history = store;
        return services;
    });
    m_presenter->setContentFactory([](const std::shared_ptr<ResultPanelViewModel>&,
                                      std::function<void()>) { return new QWidget(); });
}

FakeResultPresenter::~FakeResultPresenter() {
    m_presenter->close();
    m_presenter.reset();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

qsizetype FakeResultPresenter::requestCount() const {
    return translator->calls().size() + assistant->calls().size();
}
