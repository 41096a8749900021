#pragma once

#include "Core/Theme/Theme.h"

#include <QLabel>

class QWidget;

// A label whose text is drawn in a colour token and follows the appearance.
//
//     auto* hint = new TokenLabel(QStringLiteral("值"), Theme::ColorToken::ink3, this);
class TokenLabel : public QLabel {
    Q_OBJECT

public:
    TokenLabel(const QString& text, Theme::ColorToken token, QWidget* parent = nullptr);

    Theme::ColorToken colorToken() const { return m_token; }
    void setColorToken(Theme::ColorToken token);

private:
    void applyColor();

    Theme::ColorToken m_token;
};

// A plain area filled with a colour token (a header strip, a sidebar); the
// colour follows the appearance at each repaint.
//
//     auto* header = new TokenFill(Theme::ColorToken::canvas, this);
class TokenFill : public QWidget {
    Q_OBJECT

public:
    explicit TokenFill(Theme::ColorToken token, QWidget* parent = nullptr);

    Theme::ColorToken colorToken() const { return m_token; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Theme::ColorToken m_token;
};

// Gives a text field (line edit, plain or rich text edit) the design
// system's field look: no frame of its own, the text on the control
// background, the given inner padding.
void zeTextField(QWidget* field, int horizontalPadding = 11);
