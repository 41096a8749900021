#include "Features/Selection/MiniPopoverView.h"

#include "Core/Theme/FormControls.h"
#include "Core/Theme/Theme.h"
#include "Core/Theme/ZEAnimatedIcon.h"
#include "Core/Theme/ZEBrandMark.h"
#include "Core/Theme/ZEButton.h"
#include "Core/Theme/ZEIconButton.h"
#include "Core/Theme/ZEPixelLoader.h"
#include "Core/Theme/ZEStatusPill.h"
#include "Features/Selection/MiniPopoverViewModel.h"
#include "Services/LanguageNames.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

MiniPopoverView::MiniPopoverView(std::shared_ptr<MiniPopoverViewModel> viewModel,
                                 std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(std::move(viewModel))
    , m_onClose(std::move(onClose)) {
    setFixedWidth(350);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(14, 14, 14, 14);
    root->setSpacing(10);

    auto* header = new QHBoxLayout();
    header->setSpacing(7);
    header->addWidget(new ZEBrandMark(24, this));
    auto* title = new TokenLabel(QStringLiteral("即时翻译"), Theme::ColorToken::ink, this);
    title->setFont(Theme::font(Theme::TypeStyle::caption, QFont::DemiBold));
    header->addWidget(title);
    m_pill = new ZEStatusPill(QString(), ZEStatusPill::Kind::active, this);
    header->addWidget(m_pill);
    header->addStretch();
    auto* close = new ZEIconButton(ZEIcon::close, this);
    close->setToolTip(QStringLiteral("关闭"));
    close->setAccessibleName(QStringLiteral("关闭"));
    header->addWidget(close);
    root->addLayout(header);
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (m_onClose) {
            m_onClose();
        }
    });

    m_errorRow = new QWidget(this);
    auto* error = new QHBoxLayout(m_errorRow);
    error->setContentsMargins(0, 0, 0, 0);
    error->setSpacing(5);
    auto* alert = new ZEAnimatedIcon(ZEIcon::triangleAlert, 14, true, m_errorRow);
    alert->setColorToken(Theme::ColorToken::red);
    error->addWidget(alert, 0, Qt::AlignTop);
    m_errorText = new TokenLabel(QString(), Theme::ColorToken::red, m_errorRow);
    m_errorText->setFont(Theme::caption());
    m_errorText->setWordWrap(true);
    m_errorText->setTextFormat(Qt::PlainText);
    error->addWidget(m_errorText, 1);
    root->addWidget(m_errorRow);

    m_waitingRow = new QWidget(this);
    m_waitingRow->setMinimumHeight(48);
    auto* waiting = new QHBoxLayout(m_waitingRow);
    waiting->setContentsMargins(0, 0, 0, 0);
    waiting->setSpacing(7);
    waiting->addWidget(new ZEPixelLoader(Theme::ColorToken::accentInk, m_waitingRow));
    auto* waitingText =
        new TokenLabel(QStringLiteral("正在理解并翻译…"), Theme::ColorToken::ink2, m_waitingRow);
    waitingText->setFont(Theme::body());
    waiting->addWidget(waitingText);
    waiting->addStretch();
    root->addWidget(m_waitingRow);

    m_translation = new QLabel(this);
    m_translation->setFont(Theme::body());
    m_translation->setTextFormat(Qt::PlainText);
    m_translation->setWordWrap(true);
    m_translation->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_translation->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // Longer text is cut off; "复制" still copies all of it.
    m_translation->setMaximumHeight(190);
    root->addWidget(m_translation);

    auto* footer = new QHBoxLayout();
    auto* source = new TokenLabel(QString(), Theme::ColorToken::ink3, this);
    source->setFont(Theme::caption());
    source->setTextFormat(Qt::PlainText);
    // One line: line breaks of the selection would make it several.
    QString oneLine = m_viewModel->sourceText();
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    source->setText(source->fontMetrics().elidedText(oneLine, Qt::ElideRight, 220));
    footer->addWidget(source);
    footer->addStretch();
    m_copy = new ZEButton(QStringLiteral("复制"), {ZEButtonStyle::Kind::ghost, true}, this);
    footer->addWidget(m_copy);
    root->addLayout(footer);
    connect(m_copy, &QAbstractButton::clicked, this, [this] { m_viewModel->copyTranslation(); });

    MiniPopoverViewModel* model = m_viewModel.get();
    connect(model, &MiniPopoverViewModel::translationChanged, this,
            [this] { m_translationFrame.request(); });
    connect(model, &MiniPopoverViewModel::isStreamingChanged, this, &MiniPopoverView::sync);
    connect(model, &MiniPopoverViewModel::errorMessageChanged, this, &MiniPopoverView::sync);
    sync();
}

void MiniPopoverView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_started) {
        m_started = true;
        m_viewModel->start();
    }
}

void MiniPopoverView::sync() {
    if (m_viewModel->isStreaming()) {
        m_pill->setText(QStringLiteral("生成中"));
        m_pill->setKind(ZEStatusPill::Kind::active);
    } else {
        m_pill->setText(LanguageNames::englishName(m_viewModel->targetLanguage()));
        m_pill->setKind(ZEStatusPill::Kind::success);
    }
    const bool failed = m_viewModel->errorMessage().has_value();
    const bool empty = m_viewModel->translation().isEmpty();
    m_errorRow->setVisible(failed);
    m_errorText->setText(m_viewModel->errorMessage().value_or(QString()));
    m_waitingRow->setVisible(!failed && empty);
    m_translation->setVisible(!failed && !empty);
    m_translation->setText(m_viewModel->translation());
    m_copy->setEnabled(!empty);
}
