#include "Features/Translate/InputTranslateView.h"

#include "Core/Theme/AppearanceManager.h"
#include "Core/Theme/ClampedText.h"
#include "Core/Theme/FormControls.h"
#include "Core/Theme/Surfaces.h"
#include "Core/Theme/Theme.h"
#include "Core/Theme/ZEAnimatedIcon.h"
#include "Core/Theme/ZEBrandMark.h"
#include "Core/Theme/ZEButton.h"
#include "Core/Theme/ZEIconButton.h"
#include "Core/Theme/ZEPixelLoader.h"
#include "Core/Theme/ZEStatusPill.h"
#include "Features/Translate/InputTranslateViewModel.h"
#include "Services/AppConfig.h"
#include "Services/LanguageNames.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {

constexpr int barHeight = 54;
constexpr int editorPadding = 10;
// With the padding, the text and the placeholder start 15 px inside the pane.
constexpr int editorTextInset = 5;

// The header and the prompt bar: a strip of the canvas colour.
TokenFill* canvasBar(QWidget* parent) {
    auto* bar = new TokenFill(Theme::ColorToken::canvas, parent);
    bar->setFixedHeight(barHeight);
    return bar;
}

// A pane's editor: no background of its own (the pane's surface shows), the
// text in ink and the placeholder in ink3, both following the appearance.
void styleEditor(QPlainTextEdit* editor) {
    editor->setFrameShape(QFrame::NoFrame);
    editor->viewport()->setAutoFillBackground(false);
    editor->setFont(Theme::body());
    editor->document()->setDocumentMargin(editorTextInset);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const auto applyColors = [editor] {
        QPalette palette = editor->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, QPalette::Text, Theme::color(Theme::ColorToken::ink, editor));
            palette.setColor(group, QPalette::PlaceholderText,
                             Theme::color(Theme::ColorToken::ink3, editor));
        }
        editor->setPalette(palette);
    };
    applyColors();
    QObject::connect(&AppearanceManager::notifier(), &AppearanceNotifier::appearanceChanged, editor,
                     applyColors);
}

// One pane: its title row (with the loader of the translation pane) and its
// text area, on a card.
QWidget* pane(const QString& title, QPlainTextEdit* editor, QWidget* accessory, QWidget* parent) {
    auto* card = new QWidget(parent);
    zeSurface(card, Surfaces::surfaceRadius, false);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* titleRow = new QHBoxLayout();
    titleRow->setContentsMargins(editorPadding, 0, editorPadding, 0);
    auto* label = new TokenLabel(title, Theme::ColorToken::ink, card);
    label->setFont(Theme::font(Theme::TypeStyle::caption, QFont::DemiBold));
    label->setTextFormat(Qt::PlainText);
    label->setFixedHeight(38);
    titleRow->addWidget(label);
    titleRow->addStretch();
    if (accessory != nullptr) {
        accessory->setParent(card);
        titleRow->addWidget(accessory);
    }
    layout->addLayout(titleRow);
    auto* area = new QVBoxLayout();
    area->setContentsMargins(editorPadding, editorPadding, editorPadding, editorPadding);
    editor->setParent(card);
    styleEditor(editor);
    area->addWidget(editor);
    layout->addLayout(area, 1);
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

    auto* header = canvasBar(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(14, 0, 14, 0);
    headerLayout->setSpacing(10);
    headerLayout->addWidget(new ZEBrandMark(26, header));
    auto* title = new TokenLabel(QStringLiteral("翻译"), Theme::ColorToken::ink, header);
    title->setFont(Theme::headline());
    headerLayout->addWidget(title);
    headerLayout->addStretch();
    m_pill = new ZEStatusPill(QString(), ZEStatusPill::Kind::neutral, header);
    headerLayout->addWidget(m_pill);
    m_swap = new ZEIconButton(ZEIcon::arrowLeftRight, header, 15);
    m_swap->setToolTip(QStringLiteral("交换语言"));
    m_swap->setAccessibleName(QStringLiteral("交换语言"));
    headerLayout->addWidget(m_swap);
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
    connect(m_swap, &QAbstractButton::clicked, this, &InputTranslateView::swap);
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

    auto* bar = canvasBar(this);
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
    // One line, cut to the room the buttons leave.
    m_errorText = new ClampedText(1, Theme::ColorToken::red, m_errorLine);
    m_errorText->setFont(Theme::caption());
    error->addWidget(m_errorText, 1, Qt::AlignVCenter);
    barLayout->addWidget(m_errorLine, 1);
    barLayout->addStretch();
    m_clear = new ZEButton(QStringLiteral("清空"), {ZEButtonStyle::Kind::ghost}, bar);
    barLayout->addWidget(m_clear);
    m_translate = new ZEButton(QStringLiteral("开始翻译"), {ZEButtonStyle::Kind::primary}, bar);
    m_translate->setIcon(ZEIcon::arrowUp);
    barLayout->addWidget(m_translate);
    root->addWidget(bar);
    connect(m_clear, &QAbstractButton::clicked, this, [this] { m_viewModel->clear(); });
    connect(m_translate, &QAbstractButton::clicked, this, [this] {
        if (m_viewModel->canTranslate()) {
            m_viewModel->translate();
        }
    });
    // A disabled button ignores click(): a second press while the first
    // translation streams does nothing.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    connect(shortcut, &QShortcut::activated, m_translate, &QAbstractButton::click);
    auto* enter = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), this);
    connect(enter, &QShortcut::activated, m_translate, &QAbstractButton::click);

    connect(&m_swapFade, &SpringAnimation::valueChanged, this, &InputTranslateView::setPaneOpacity);

    InputTranslateViewModel* model = m_viewModel.get();
    connect(model, &InputTranslateViewModel::inputTextChanged, this, [this] {
        if (m_input->toPlainText() != m_viewModel->inputText()) {
            m_input->setPlainText(m_viewModel->inputText());
        }
        syncState();
    });
    connect(model, &InputTranslateViewModel::outputTextChanged, this, [this] {
        m_output->setPlainText(m_viewModel->outputText());
        m_output->moveCursor(QTextCursor::End);
    });
    connect(model, &InputTranslateViewModel::targetLanguageChanged, this,
            &InputTranslateView::syncLanguage);
    connect(model, &InputTranslateViewModel::detectedLanguageChanged, this,
            &InputTranslateView::syncDetected);
    connect(model, &InputTranslateViewModel::isStreamingChanged, this,
            &InputTranslateView::syncState);
    connect(model, &InputTranslateViewModel::errorMessageChanged, this,
            &InputTranslateView::syncState);
    syncLanguage();
    syncDetected();
    syncState();
}

void InputTranslateView::focusInput() {
    m_input->setFocus(Qt::OtherFocusReason);
}

void InputTranslateView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    focusInput();
}

void InputTranslateView::closeEvent(QCloseEvent* event) {
    // The window stays held; only its translation stops.
    m_viewModel->cancel();
    QWidget::closeEvent(event);
}

void InputTranslateView::mousePressEvent(QMouseEvent* event) {
    // Only presses no control took reach the window's background.
    if (event->button() == Qt::LeftButton && windowHandle() != nullptr &&
        windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void InputTranslateView::syncLanguage() {
    // A tag outside the list is still the target: then no row matches.
    m_language->setCurrentIndex(m_language->findData(m_viewModel->targetLanguage()));
}

void InputTranslateView::syncDetected() {
    const std::optional<QString>& detected = m_viewModel->detectedLanguage();
    m_pill->setVisible(detected.has_value());
    m_swap->setVisible(detected.has_value());
    m_pill->setText(detected ? LanguageNames::englishName(*detected) : QString());
}

void InputTranslateView::syncState() {
    const bool streaming = m_viewModel->isStreaming();
    m_outputLoader->setVisible(streaming);
    m_translate->setText(streaming ? QStringLiteral("翻译中") : QStringLiteral("开始翻译"));
    m_translate->setLoading(streaming);
    m_translate->setEnabled(m_viewModel->canTranslate());
    const auto& message = m_viewModel->errorMessage();
    m_errorLine->setVisible(message.has_value());
    m_errorText->setText(message.value_or(QString()));
}

void InputTranslateView::swap() {
    // Without a translation there is nothing to exchange.
    if (m_viewModel->outputText().isEmpty()) {
        return;
    }
    // The panes exchange their texts inside the tab spring: both fade in.
    if (m_inputFade == nullptr) {
        m_inputFade = new QGraphicsOpacityEffect(m_input);
        m_outputFade = new QGraphicsOpacityEffect(m_output);
        m_input->setGraphicsEffect(m_inputFade);
        m_output->setGraphicsEffect(m_outputFade);
    }
    m_swapFade.setValue(0.0);
    m_viewModel->swapLanguages();
    m_swapFade.animateTo(1.0, Theme::Motion::tab);
}

void InputTranslateView::setPaneOpacity(double opacity) {
    if (m_inputFade == nullptr) {
        return;
    }
    const double shown = std::clamp(opacity, 0.0, 1.0);
    if (shown >= 1.0 && !m_swapFade.isRunning()) {
        // At rest the editors draw straight to the window again.
        m_input->setGraphicsEffect(nullptr);
        m_output->setGraphicsEffect(nullptr);
        m_inputFade = nullptr;
        m_outputFade = nullptr;
        return;
    }
    m_inputFade->setOpacity(shown);
    m_outputFade->setOpacity(shown);
}
