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

// A TokenLabel on one line that cuts its text with "…" to the width the
// layout gives it, instead of asking for the whole text's width. Line
// breaks in the text are shown as spaces.
//
//     auto* source = new ElidedLabel(QStringLiteral("…"), Theme::ColorToken::ink3, this);
class ElidedLabel : public TokenLabel {
    Q_OBJECT

public:
    ElidedLabel(const QString& text, Theme::ColorToken token, QWidget* parent = nullptr);

    const QString& fullText() const { return m_fullText; }
    void setFullText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString m_fullText;
    QString m_oneLine;
};

// Gives a text field (line edit, plain or rich text edit) the design
// system's field look: no frame of its own, the text on the control
// background, the given inner padding.
void zeTextField(QWidget* field, int horizontalPadding = 11);
