#include "Features/Result/PlainResultContent.h"

#include "Core/Theme/Theme.h"
#include "Features/Result/ResultPanelViewModel.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

QString plainText(const ResultPanelViewModel& model) {
    QStringList blocks;
    blocks.append(model.originalText());
    if (!model.translation().isEmpty()) {
        blocks.append(model.translation());
    }
    if (model.errorMessage()) {
        blocks.append(*model.errorMessage());
    }
    if (model.hasConversation()) {
        blocks.append(model.conversationTranscript());
    }
    return blocks.join(QStringLiteral("\n\n"));
}

} // namespace

QWidget* makePlainResultContent(const std::shared_ptr<ResultPanelViewModel>& viewModel,
                                std::function<void()> onClose) {
    Q_UNUSED(onClose); // Esc reaches the panel itself.
    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 14, 24, 24);
    auto* text = new QPlainTextEdit(content);
    text->setReadOnly(true);
    text->setFrameShape(QFrame::NoFrame);
    text->setFont(Theme::body());
    layout->addWidget(text);

    // The view holds its model weakly: the presenter and running streams
    // keep it.
    const std::weak_ptr<ResultPanelViewModel> weak = viewModel;
    const auto refresh = [text, weak]() {
        if (const auto model = weak.lock()) {
            const int scroll = text->verticalScrollBar()->value();
            text->setPlainText(plainText(*model));
            text->verticalScrollBar()->setValue(scroll);
        }
    };
    ResultPanelViewModel* model = viewModel.get();
    for (auto signal :
         {&ResultPanelViewModel::translationChanged, &ResultPanelViewModel::errorMessageChanged,
          &ResultPanelViewModel::initialQuestionChanged, &ResultPanelViewModel::aiOutputChanged,
          &ResultPanelViewModel::followUpsChanged}) {
        QObject::connect(model, signal, text, refresh);
    }
    refresh();
    return content;
}
