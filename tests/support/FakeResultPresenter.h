#pragma once

#include "Features/Result/ResultWindowPresenter.h"
#include "support/FakeModelClient.h"

#include <memory>

class HistoryStore;

// A result-window presenter of the test's own: the models it builds talk to
// fake model clients and to the given history, and its panel holds a plain
// widget instead of the result view.
class FakeResultPresenter {
public:
    explicit FakeResultPresenter(HistoryStore& history);
    // Closes the panel and lets go of what it held.
    ~FakeResultPresenter();
    FakeResultPresenter(const FakeResultPresenter&) = delete;
    FakeResultPresenter& operator=(const FakeResultPresenter&) = delete;

    ResultWindowPresenter& operator*() const { return *m_presenter; }
    ResultWindowPresenter* operator->() const { return m_presenter.get(); }

    // Requests either client was asked for.
    qsizetype requestCount() const;

    std::shared_ptr<FakeModelClient> translator = std::make_shared<FakeModelClient>();
    std::shared_ptr<FakeModelClient> assistant = std::make_shared<FakeModelClient>();

private:
    std::unique_ptr<ResultWindowPresenter> m_presenter;
};
