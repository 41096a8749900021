#include "Core/Theme/ZEStatusPill.h"

#include "Core/Theme/Surfaces.h"

#include <QPainter>

ZEStatusPill::ZEStatusPill(const QString& text, Kind kind, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_kind(kind) {
    setFont(Theme::font(Theme::TypeStyle::caption, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ZEStatusPill::setText(const QString& text) {
    if (text == m_text) {
        return;
    }
    m_text = text;
    updateGeometry();
    update();
}

void ZEStatusPill::setKind(Kind kind) {
    m_kind = kind;
    update();
}

Theme::ColorToken ZEStatusPill::colorToken(Kind kind) {
    switch (kind) {
    case Kind::neutral:
        return Theme::ColorToken::ink2;
    case Kind::active:
        return Theme::ColorToken::accentInk;
    case Kind::success:
        return Theme::ColorToken::green;
    case Kind::warning:
        return Theme::ColorToken::orange;
    case Kind::error:
        return Theme::ColorToken::red;
    }
    return Theme::ColorToken::ink2;
}

double ZEStatusPill::fillOpacity(Kind kind) {
    return kind == Kind::neutral ? 0.06 : 0.13;
}

QSize ZEStatusPill::sizeHint() const {
    const QFontMetrics metrics(Theme::font(Theme::TypeStyle::caption, QFont::Medium));
    return {metrics.horizontalAdvance(m_text) + 2 * horizontalPadding, height};
}

QSize ZEStatusPill::minimumSizeHint() const {
    return sizeHint();
}

void ZEStatusPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const QColor ink = Theme::color(colorToken(m_kind), this);
    QColor fill = ink;
    fill.setAlphaF(static_cast<float>(ink.alphaF() * fillOpacity(m_kind)));
    painter.fillPath(Surfaces::roundedRect(bounds, bounds.height() / 2.0), fill);
    painter.setFont(Theme::font(Theme::TypeStyle::caption, QFont::Medium));
    painter.setPen(ink);
    painter.drawText(bounds.adjusted(horizontalPadding, 0, -horizontalPadding, 0),
                     Qt::AlignCenter | Qt::TextSingleLine, m_text);
}
