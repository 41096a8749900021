#include "Features/History/HistoryCard.h"

#include "Core/Theme/ClampedText.h"
#include "Core/Theme/FormControls.h"
#include "Core/Theme/Surfaces.h"
#include "Core/Theme/Theme.h"
#include "Core/Theme/ZEAnimatedIcon.h"
#include "Core/Theme/ZEIconButton.h"
#include "Core/Theme/ZEStatusPill.h"
#include "Features/History/HistoryViewModel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int padding = 10;
constexpr int spacing = 10;
constexpr int textSpacing = 7;
constexpr int metaSpacing = 8;
constexpr int typeIconSize = 15;
constexpr QSize typeIconFrame(22, 24);
constexpr int actionIconSize = 14;

ZEIconButton* actionButton(ZEIcon icon, const QString& name, QWidget* parent) {
    auto* button = new ZEIconButton(icon, parent, actionIconSize, true);
    button->setToolTip(name);
    button->setAccessibleName(name);
    return button;
}

} // namespace

HistoryCard::HistoryCard(const HistoryRecord& record, QWidget* parent)
    : QAbstractButton(parent)
    , m_record(record) {
    setFocusPolicy(Qt::TabFocus);
    // Children would take a button's roles, and so draw their text in the
    // button text colour, which no token label sets.
    setBackgroundRole(QPalette::Window);
    setForegroundRole(QPalette::WindowText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    zeSurface(this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(spacing);

    auto* iconFrame = new QWidget(this);
    iconFrame->setFixedSize(typeIconFrame);
    auto* iconLayout = new QGridLayout(iconFrame);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    m_icon = new ZEAnimatedIcon(HistoryViewModel::icon(record.recordType), typeIconSize, true,
                                iconFrame);
    m_icon->setColorToken(Theme::ColorToken::accentInk);
    iconLayout->addWidget(m_icon, 0, 0, Qt::AlignCenter);
    layout->addWidget(iconFrame, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(textSpacing);
    auto* meta = new QHBoxLayout();
    meta->setSpacing(metaSpacing);
    m_pill = new ZEStatusPill(HistoryViewModel::label(record.recordType),
                              ZEStatusPill::Kind::neutral, this);
    meta->addWidget(m_pill);
    m_time = new TokenLabel(QString(), Theme::ColorToken::ink3, this);
    m_time->setFont(Theme::caption());
    meta->addWidget(m_time);
    meta->addStretch();
    texts->addLayout(meta);
    m_source = new ClampedText(2, Theme::ColorToken::ink, this);
    m_source->setFont(Theme::bodyMedium());
    texts->addWidget(m_source);
    m_result = new ClampedText(2, Theme::ColorToken::ink2, this);
    m_result->setFont(Theme::body());
    texts->addWidget(m_result);
    layout->addLayout(texts, 1);

    m_copy = actionButton(ZEIcon::copy, QStringLiteral("复制"), this);
    layout->addWidget(m_copy, 0, Qt::AlignTop);
    m_delete = actionButton(ZEIcon::trash, QStringLiteral("删除"), this);
    layout->addWidget(m_delete, 0, Qt::AlignTop);

    // Shown explicitly, so the layout counts them (and measures the card's
    // height) before the card itself is ever shown.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->show();
    }
    showTexts();
}

void HistoryCard::setRecord(const HistoryRecord& record) {
    if (record == m_record) {
        return;
    }
    m_record = record;
    showTexts();
}

void HistoryCard::showTexts() {
    m_time->setText(HistoryViewModel::timestamp(m_record.createdAt));
    m_source->setText(m_record.sourceText);
    const bool hasResult = m_record.resultText && !m_record.resultText->isEmpty();
    m_result->setText(hasResult ? *m_record.resultText : QString());
    m_result->setVisible(hasResult);
    setAccessibleName(m_pill->text() + QLatin1Char(' ') + m_record.sourceText.left(80));
    // Nested layouts keep their measure until laid out again, and a card
    // that is never shown (the list's measuring card) never is.
    for (QLayout* nested : layout()->findChildren<QLayout*>()) {
        nested->invalidate();
    }
}

QWidget* HistoryCard::lastFocusable() const {
    return m_delete;
}

void HistoryCard::paintEvent(QPaintEvent*) {
    // The surface lies under the card already; only the focus ring is the
    // card's own.
    if (!hasFocus()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::color(Theme::ColorToken::accent, this), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(
        Surfaces::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), Surfaces::surfaceRadius - 1));
}
