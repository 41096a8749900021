#include "Features/Translate/InputTranslateView.h"

#include "Core/Theme/FormControls.h"
#include "Core/Theme/Surfaces.h"
#include "Core/Theme/Theme.h"
#include "Core/Theme/ZEAnimatedIcon.h"
#include "Core/Theme/ZEBrandMark.h"
#include "Core/Theme/ZEButton.h"
#include "Core/Theme/ZEIconButton.h"
#include "Core/Theme/ZEPixelLoader.h"
#include "Features/Translate/InputTranslateViewModel.h"
#include "Services/AppConfig.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// One pane: its title row and its text area on a card.
QWidget* pane(const QString& title, QPlainTextEdit* editor, QWidget* accessory, QWidget* parent) {
    auto* card = new QWidget(parent);
    zeSurface(card);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(10, 0, 10, 10);
    layout->setSpacing(0);
    auto* titleRow = new QHBoxLayout();
    auto* label = new TokenLabel(title, Theme::ColorToken::ink, card);
    label->setFont(Theme::font(Theme::TypeStyle::caption, QFont::DemiBold));
    label->setFixedHeight(38);
    titleRow->addWidget(label);
    titleRow->addStretch();
    if (accessory != nullptr) {
        titleRow->addWidget(accessory);
    }
    layout->addLayout(titleRow);
    editor->setParent(card);
    editor->setFont(Theme::body());
    zeTextField(editor, 10);
    layout->addWidget(editor, 1);
    return card;
}

} // namespace

InputTranslateView::InputTranslateView(std::shared_ptr<InputTranslateViewModel> viewModel,
                                       std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(std::move(viewModel))
    , m_onClose(std::move(onClose)) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* header = new QWidget(this);
    header->setFixedHeight(54);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(14, 0, 14, 0);
    headerLayout->setSpacing(10);
    headerLayout->addWidget(new ZEBrandMark(26, header));
    auto* title = new TokenLabel(QStringLiteral("翻译"), Theme::ColorToken::ink, header);
    title->setFont(Theme::headline());
    headerLayout->addWidget(title);
    headerLayout->addStretch();
    m_language = new QComboBox(header);
    m_language->setFixedWidth(130);
    for (const AppConfig::LanguageOption& option : AppConfig::languageOptions()) {
        m_language->addItem(option.name, option.tag);
    }
    headerLayout->addWidget(m_language);
    auto* close = new ZEIconButton(ZEIcon::close, header);
    close->setToolTip(QStringLiteral("关闭"));
    close->setAccessibleName(QStringLiteral("关闭"));
    headerLayout->addWidget(close);
    root->addWidget(header);
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (m_onClose) {
            m_onClose();
        }
    });
    connect(m_language, &QComboBox::activated, this, [this](int index) {
        m_viewModel->setTargetLanguage(m_language->itemData(index).toString());
    });

    auto* panes = new QHBoxLayout();
    panes->setContentsMargins(14, 10, 14, 10);
    panes->setSpacing(10);
    m_input = new QPlainTextEdit();
    m_input->setPlaceholderText(QStringLiteral("粘贴或输入需要翻译的内容…"));
    m_input->setPlainText(m_viewModel->inputText());
    panes->addWidget(pane(QStringLiteral("输入"), m_input, nullptr, this), 1);
    m_output = new QPlainTextEdit();
    m_output->setPlaceholderText(QStringLiteral("翻译结果会流式显示在这里"));
    m_output->setReadOnly(true);
    m_outputLoader = new ZEPixelLoader(Theme::ColorToken::accentInk);
    panes->addWidget(pane(QStringLiteral("译文"), m_output, m_outputLoader, this), 1);
    root->addLayout(panes, 1);
    connect(m_input, &QPlainTextEdit::textChanged, this,
            [this] { m_viewModel->setInputText(m_input->toPlainText()); });

    auto* bar = new QWidget(this);
    bar->setFixedHeight(54);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(14, 0, 14, 0);
    barLayout->setSpacing(10);
    m_errorLine = new QWidget(bar);
    auto* error = new QHBoxLayout(m_errorLine);
    error->setContentsMargins(0, 0, 0, 0);
    error->setSpacing(5);
    auto* alert = new ZEAnimatedIcon(ZEIcon::triangleAlert, 14, true, m_errorLine);
    alert->setColorToken(Theme::ColorToken::red);
    error->addWidget(alert);
    m_errorText = new TokenLabel(QString(), Theme::ColorToken::red, m_errorLine);
    m_errorText->setFont(Theme::caption());
    m_errorText->setTextFormat(Qt::PlainText);
    error->addWidget(m_errorText, 1);
    barLayout->addWidget(m_errorLine, 1);
    barLayout->addStretch();
    m_translate = new ZEButton(QStringLiteral("开始翻译"), {ZEButtonStyle::Kind::primary}, bar);
    barLayout->addWidget(m_translate);
    root->addWidget(bar);
    connect(m_translate, &QAbstractButton::clicked, this, [this] {
        if (m_viewModel->canTranslate()) {
            m_viewModel->translate();
        }
    });
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    connect(shortcut, &QShortcut::activated, m_translate, &QAbstractButton::click);

    InputTranslateViewModel* model = m_viewModel.get();
    connect(model, &InputTranslateViewModel::inputTextChanged, this, [this] {
        if (m_input->toPlainText() != m_viewModel->inputText()) {
            m_input->setPlainText(m_viewModel->inputText());
        }
        syncState();
    });
    connect(model, &InputTranslateViewModel::outputTextChanged, this,
            [this] { m_outputFrame.request(); });
    connect(model, &InputTranslateViewModel::targetLanguageChanged, this,
            &InputTranslateView::syncLanguage);
    connect(model, &InputTranslateViewModel::isStreamingChanged, this,
            &InputTranslateView::syncState);
    connect(model, &InputTranslateViewModel::errorMessageChanged, this,
            &InputTranslateView::syncState);
    syncLanguage();
    syncState();
}

void InputTranslateView::closeEvent(QCloseEvent* event) {
    // The window stays held; only its translation stops.
    m_viewModel->cancel();
    QWidget::closeEvent(event);
}

void InputTranslateView::syncLanguage() {
    const QString tag = m_viewModel->targetLanguage();
    int index = m_language->findData(tag);
    if (index < 0) {
        // A stored tag outside the list is still the target.
        m_language->addItem(tag, tag);
        index = m_language->count() - 1;
    }
    m_language->setCurrentIndex(index);
}

void InputTranslateView::syncOutput() {
    const QString& text = m_viewModel->outputText();
    // A streamed translation grows at its end: only the new part is laid out.
    if (!m_shownOutput.isEmpty() && text.startsWith(m_shownOutput)) {
        QTextCursor end(m_output->document());
        end.movePosition(QTextCursor::End);
        end.insertText(text.sliced(m_shownOutput.size()));
    } else {
        m_output->setPlainText(text);
    }
    m_shownOutput = text;
    m_output->moveCursor(QTextCursor::End);
}

void InputTranslateView::syncState() {
    const bool streaming = m_viewModel->isStreaming();
    m_outputLoader->setVisible(streaming);
    m_translate->setText(streaming ? QStringLiteral("翻译中") : QStringLiteral("开始翻译"));
    m_translate->setEnabled(m_viewModel->canTranslate());
    const auto& message = m_viewModel->errorMessage();
    m_errorLine->setVisible(message.has_value());
    m_errorText->setText(message.value_or(QString()));
}
