#pragma once

#include "Core/Theme/Theme.h"

#include <QString>
#include <QTextEdit>

// Read-only text a person reads and selects: shown verbatim, wrapped to the
// width it is given and exactly as high as its text (it never scrolls
// itself; a wheel goes to the scroll view around it). Lines are spaced by
// the given extra height. A text that extends the shown one is appended at
// the end, so a streamed answer re-lays out only its last paragraph.
//
//     auto* answer = new SelectableText(Theme::body(), Theme::ColorToken::ink, 5, this);
//     answer->setText(model.aiOutput());
class SelectableText : public QTextEdit {
    Q_OBJECT

public:
    SelectableText(const QFont& font, Theme::ColorToken token, int lineSpacing,
                   QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);

    Theme::ColorToken colorToken() const { return m_token; }
    void setColorToken(Theme::ColorToken token);
    int lineSpacing() const { return m_lineSpacing; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void applyColor();
    void syncHeight();

    QString m_text;
    Theme::ColorToken m_token;
    int m_lineSpacing;
};
