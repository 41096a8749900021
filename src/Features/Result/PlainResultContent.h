#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class ResultPanelViewModel;

// A plain read-only text view of a result: the text, its translation, the
// error and the conversation, kept current as they stream in. The result
// panel's content until its own view takes over.
QWidget* makePlainResultContent(const std::shared_ptr<ResultPanelViewModel>& viewModel,
                                std::function<void()> onClose);
