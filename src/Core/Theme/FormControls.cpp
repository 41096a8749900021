#include "Core/Theme/FormControls.h"

#include "Core/Theme/AppearanceManager.h"
#include "Core/Theme/Surfaces.h"

#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QPainter>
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

TokenFill::TokenFill(Theme::ColorToken token, QWidget* parent)
    : QWidget(parent)
    , m_token(token) {
}

void TokenFill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::color(m_token, this));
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
