#include "Core/Theme/FormControls.h"

#include "Core/Theme/AppearanceManager.h"
#include "Core/Theme/Surfaces.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QLineEdit>
#include <QPalette>

TokenLabel::TokenLabel(const QString& text, Theme::ColorToken token, QWidget* parent)
    : QLabel(text, parent)
    , m_token(token) {
    applyColor();
    connect(&AppearanceManager::notifier(), &AppearanceNotifier::appearanceChanged, this,
            &TokenLabel::applyColor);
}

void TokenLabel::setColorToken(Theme::ColorToken token) {
    if (token != m_token) {
        m_token = token;
        applyColor();
    }
}

void TokenLabel::applyColor() {
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Theme::color(m_token, this));
    setPalette(palette);
}

ElidedLabel::ElidedLabel(const QString& text, Theme::ColorToken token, QWidget* parent)
    : TokenLabel(QString(), token, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text) {
    m_fullText = text;
    m_oneLine = text;
    for (QChar& character : m_oneLine) {
        if (character == QLatin1Char('\n') || character == QLatin1Char('\r') ||
            character == QChar::LineSeparator || character == QChar::ParagraphSeparator) {
            character = QLatin1Char(' ');
        }
    }
    updateGeometry();
    elide();
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_oneLine) + 1, metrics.height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, QFontMetrics(font()).height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    TokenLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
    TokenLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        elide();
    }
}

void ElidedLabel::elide() {
    const QString shown = fontMetrics().elidedText(m_oneLine, Qt::ElideRight, width());
    if (shown != text()) {
        setText(shown);
    }
}

void zeTextField(QWidget* field, int horizontalPadding) {
    if (field == nullptr) {
        return;
    }
    // Transparent, so the rounded control background painted beneath shows.
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        line->setFrame(false);
        line->setTextMargins(horizontalPadding, 0, horizontalPadding, 0);
    } else if (auto* area = qobject_cast<QAbstractScrollArea*>(field)) {
        area->setFrameShape(QFrame::NoFrame);
        area->viewport()->setAutoFillBackground(false);
        area->setContentsMargins(horizontalPadding - 4, 6, horizontalPadding - 4, 6);
    }
    zeControlBackground(field);
}
