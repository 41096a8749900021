#pragma once

#include "Core/Theme/Theme.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

// A read-only text of at most a few lines, word-wrapped to the width it is
// given and cut at the end of its last line with one ellipsis when more
// does not fit. Line breaks in the text count. Only the lines on show are
// laid out, so a long text costs no more than a short one.
//
//     auto* source = new ClampedText(2, Theme::ColorToken::ink, this);
//     source->setFont(Theme::bodyMedium());
//     source->setText(record.sourceText);
class ClampedText : public QWidget {
    Q_OBJECT

public:
    ClampedText(int maximumLines, Theme::ColorToken token, QWidget* parent = nullptr);

    // The lines a text takes at a width: at most maximumLines, the last one
    // elided when the text goes on (truncated is then true).
    struct Lines {
        QStringList lines;
        // Each line's height as laid out (a fallback font may make a line
        // taller).
        QList<double> heights;
        bool truncated = false;
    };
    static Lines layOut(const QString& text, const QFont& font, double width, int maximumLines);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    int maximumLines() const { return m_maximumLines; }
    Theme::ColorToken colorToken() const { return m_token; }
    // What is on show at the current width.
    QStringList shownLines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    const Lines& linesFor(int width) const;
    void invalidate();

    QString m_text;
    int m_maximumLines;
    Theme::ColorToken m_token;
    mutable int m_cachedWidth = -1;
    mutable Lines m_cached;
};
