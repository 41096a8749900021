#include "Features/Selection/MiniPopoverView.h"

#include "Core/Theme/ClampedText.h"
#include "Core/Theme/FormControls.h"
#include "Core/Theme/SelectableText.h"
#include "Core/Theme/Surfaces.h"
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
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int translationLineSpacing = 4;

// The translation's room: the text at the top, as wide as the room and as
// high as itself; whatever lies below the room is cut off.
class ClippedText : public QWidget {
public:
    ClippedText(SelectableText* text, QWidget* parent)
        : QWidget(parent)
        , m_text(text) {
        text->setParent(this);
        text->move(0, 0);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setMaximumHeight(MiniPopoverView::maximumTranslationHeight);
    }

    QSize sizeHint() const override { return {0, 0}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        m_text->resize(width(), m_text->height());
    }

private:
    SelectableText* m_text;
};

} // namespace

MiniPopoverView::MiniPopoverView(std::shared_ptr<MiniPopoverViewModel> viewModel,
                                 std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(std::move(viewModel))
    , m_onClose(std::move(onClose)) {
    setAttribute(Qt::WA_TranslucentBackground);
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

    // The body: exactly one of the error, the loader and the translation.
    auto* body = new QVBoxLayout();
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);

    m_errorRow = new QWidget(this);
    auto* error = new QHBoxLayout(m_errorRow);
    error->setContentsMargins(0, 0, 0, 0);
    error->setSpacing(5);
    auto* alert = new ZEAnimatedIcon(ZEIcon::triangleAlert, 14, true, m_errorRow);
    alert->setColorToken(Theme::ColorToken::red);
    error->addWidget(alert, 0, Qt::AlignVCenter);
    m_errorText = new TokenLabel(QString(), Theme::ColorToken::red, m_errorRow);
    m_errorText->setFont(Theme::caption());
    m_errorText->setWordWrap(true);
    m_errorText->setTextFormat(Qt::PlainText);
    error->addWidget(m_errorText, 1);
    body->addWidget(m_errorRow);

    // At least 48 high, its content centred at the leading edge.
    m_waitingRow = new QWidget(this);
    m_waitingRow->setMinimumHeight(48);
    m_waitingRow->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* waiting = new QHBoxLayout(m_waitingRow);
    waiting->setContentsMargins(0, 0, 0, 0);
    waiting->setSpacing(7);
    waiting->addWidget(new ZEPixelLoader(Theme::ColorToken::accentInk, m_waitingRow));
    auto* waitingText =
        new TokenLabel(QStringLiteral("正在理解并翻译…"), Theme::ColorToken::ink2, m_waitingRow);
    waitingText->setFont(Theme::body());
    waiting->addWidget(waitingText);
    waiting->addStretch();
    body->addWidget(m_waitingRow, 1);

    m_translation =
        new SelectableText(Theme::body(), Theme::ColorToken::ink, translationLineSpacing);
    m_translationArea = new ClippedText(m_translation, this);
    body->addWidget(m_translationArea, 1);
    // Below the error row, which keeps its own height.
    body->addStretch(0);
    root->addLayout(body, 1);

    auto* footer = new QHBoxLayout();
    // One line, cut to the room beside "复制".
    m_source = new ClampedText(1, Theme::ColorToken::ink3, this);
    m_source->setFont(Theme::caption());
    m_source->setText(m_viewModel->sourceText());
    footer->addWidget(m_source, 1, Qt::AlignVCenter);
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

void MiniPopoverView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Surfaces::paintWindowBackground(painter, QRectF(rect()), this, cornerRadius);
}

void MiniPopoverView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_started) {
        m_started = true;
        m_viewModel->start();
    }
}

void MiniPopoverView::sync() {
    const bool failed = m_viewModel->errorMessage().has_value();
    if (m_viewModel->isStreaming()) {
        m_pill->setText(QStringLiteral("生成中"));
        m_pill->setKind(ZEStatusPill::Kind::active);
    } else {
        m_pill->setText(LanguageNames::englishName(m_viewModel->targetLanguage()));
        m_pill->setKind(failed ? ZEStatusPill::Kind::error : ZEStatusPill::Kind::success);
    }
    const bool empty = m_viewModel->translation().isEmpty();
    m_errorRow->setVisible(failed);
    m_errorText->setText(m_viewModel->errorMessage().value_or(QString()));
    m_waitingRow->setVisible(!failed && empty);
    m_translationArea->setVisible(!failed && !empty);
    m_translation->setText(m_viewModel->translation());
    const bool copies = m_viewModel->canCopy();
    m_copy->setEnabled(copies);
}
