#pragma once

#include "Core/Theme/Theme.h"

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTextEdit>
#include <QTimer>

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

    // Text appended while the widget is on screen fades in over the curve
    // (0 ms: it shows at once, the default). Only the colour of the new
    // characters changes, so the layout is not redone while they fade.
    void setAppendFade(const QEasingCurve& curve, int milliseconds);
    // Whether appended characters are still fading in.
    bool isFading() const { return !m_fades.isEmpty(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void applyColor();
    void syncHeight();
    void stepFades();

    struct Fade {
        int start = 0;
        int end = 0;
        QElapsedTimer clock;
    };

    QString m_text;
    Theme::ColorToken m_token;
    int m_lineSpacing;
    QEasingCurve m_fadeCurve;
    int m_fadeMilliseconds = 0;
    QList<Fade> m_fades;
    QTimer m_fadeTimer;
};
