#pragma once

#include "Core/Theme/FrameCoalescer.h"
#include "Core/Theme/Theme.h"

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QList>
#include <QRegion>
#include <QString>
#include <QTextEdit>

#include <utility>

// Read-only text a person reads and selects: shown verbatim, wrapped to the
// width it is given and exactly as high as its text (it never scrolls
// itself; a wheel goes to the scroll view around it). Lines are spaced by
// the given extra height.
//
// A streamed answer hands it every fragment, and it draws at most once per
// frame: while its window is on screen, a new text is taken on the next
// frame (FrameCoalescer), where whatever extends the shown text is appended
// in one piece, so only the end of the text is laid out again and a burst of
// a thousand fragments costs one append (a very long one is laid out over a
// few frames). Off screen it is taken at once.
//
// A paragraph that keeps growing is not laid out whole at every frame: its
// finished lines are cut off into a paragraph of the document's own (a cut
// at a line's start changes no line), so an append lays out and shapes only
// the last few lines, however long the paragraph is. The cuts are the
// document's alone: the text, a copy and the positions given out are the
// text's, and a new width joins and cuts the lines again.
//
//     auto* answer = new SelectableText(Theme::body(), Theme::ColorToken::ink, 5, this);
//     answer->setText(model.aiOutput());
class SelectableText : public QTextEdit {
    Q_OBJECT

public:
    SelectableText(const QFont& font, Theme::ColorToken token, int lineSpacing,
                   QWidget* parent = nullptr);

    // The text given last, whether it is shown yet or waits for the frame.
    const QString& text() const { return m_text; }
    // The text the widget shows, exactly (without the cuts between its
    // finished lines).
    QString toPlainText() const;
    void setText(const QString& text);
    // A text still waiting for the next frame.
    bool isPending() const { return m_frame.isPending(); }
    // A text longer than a frame lays out is still being laid out, a slice
    // each frame.
    bool isCatchingUp() const { return m_catchingUp; }
    // Shows a waiting text at once (its height is needed now).
    void flush() { m_frame.flush(); }
    // Flushes every selectable text under the widget.
    static void flushAll(const QWidget* root);
    // Whether a selectable text under the widget still waits for a frame.
    static bool anyPending(const QWidget* root);
    // Whether one under the widget is still catching up with a long backlog.
    static bool anyCatchingUp(const QWidget* root);

    Theme::ColorToken colorToken() const { return m_token; }
    void setColorToken(Theme::ColorToken token);
    int lineSpacing() const { return m_lineSpacing; }

    // Text appended while the widget is on screen fades in over the curve
    // (0 ms: it shows at once, the default). The fade is drawn over the new
    // characters' lines; the document and its layout are not touched, and a
    // step repaints only the lines still fading.
    void setAppendFade(const QEasingCurve& curve, int milliseconds);
    // Whether appended characters are still fading in.
    bool isFading() const { return !m_fades.isEmpty(); }
    // The ranges fading in (positions in the text, end excluded): one per
    // frame that appended text, until it has come in.
    qsizetype fadingRangeCount() const { return m_fades.size(); }
    QList<std::pair<int, int>> fadingRanges() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // The selected part of the text, as plain text.
    QMimeData* createMimeDataFromSelection() const override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void applyColor();
    void syncHeight();
    // Brings the document to the text given last; within a frame, a long
    // backlog only as far as the frame's slice reaches.
    void takeText(bool withinFrame);
    // The frame's step of the fades, and the step itself.
    void stepFades();
    void showFades();

    // Cuts the finished lines of the last paragraph off into one of their
    // own, when it has grown past a few lines.
    void cutFinishedLines();
    // Takes every cut out again and cuts at the lines of the current width.
    void recut();
    // Between text and document positions. At a cut, a range's start goes
    // after it and its end before it.
    int documentPosition(int textPosition, bool rangeEnd) const;
    int textPosition(int documentPosition) const;

    struct Fade {
        // Text positions.
        int start = 0;
        int end = 0;
        QElapsedTimer clock;
        // As of the last step; painting draws this.
        double opacity = 0;
    };
    // Where a range's characters are drawn, in viewport coordinates.
    QRegion fadeRegion(const Fade& fade) const;
    // Keeps the shaped glyphs of the paragraphs that are drawn again and
    // again (the one appends go to, those still fading) instead of shaping
    // them anew for every paint; the others give theirs up.
    void cacheLayouts();

    // What was asked for, and what the document holds.
    QString m_text;
    QString m_shown;
    // The text positions the document cuts a paragraph at (a paragraph
    // separator of its own stands before each), ascending.
    QList<int> m_cuts;
    bool m_catchingUp = false;
    Theme::ColorToken m_token;
    int m_lineSpacing;
    QEasingCurve m_fadeCurve;
    int m_fadeMilliseconds = 0;
    QList<Fade> m_fades;
    int m_cachedFrom = 0;
    QElapsedTimer m_lastStep;
    FrameCoalescer m_frame;
    FrameCoalescer m_fadeFrame;
};
