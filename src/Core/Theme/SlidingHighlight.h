#pragma once

#include "Core/Theme/SpringAnimation.h"
#include "Core/Theme/Theme.h"

#include <QEasingCurve>
#include <QObject>
#include <QRectF>

// How a selection change moves its highlight: along a spring, or along a
// timed curve (the short ease-outs that stand in for springs under Reduce
// Motion).
struct HighlightMotion {
    QEasingCurve curve;
    int milliseconds = 0;

    static HighlightMotion along(const Theme::Spring& spring);
    static HighlightMotion easeOut(int milliseconds);
    // The tab spring, or the ease-out of that length under Reduce Motion.
    static HighlightMotion tab(bool reduceMotion, int reducedMilliseconds);
};

// The one highlight of a selection that glides from the option it was
// behind to the newly selected one (a row, a segment, a chip), instead of
// jumping. Its owner paints it: rect(target) is where to draw it this
// frame, given where the selected option is now, so the highlight follows
// the option when the layout moves it in the middle of a glide. A new
// glide that interrupts a running one starts from where the highlight is
// drawn at that moment.
//
//     m_highlight.glide(m_highlight.rect(oldOptionRect), motion);   // on a change
//     painter.drawRoundedRect(m_highlight.rect(selectedOptionRect), ...); // in paintEvent
class SlidingHighlight : public QObject {
    Q_OBJECT

public:
    explicit SlidingHighlight(QObject* parent = nullptr);

    // Where the highlight is drawn when the selected option is at target.
    QRectF rect(const QRectF& target) const;
    bool isGliding() const { return m_progress.isRunning(); }
    // The length of the running (or last) glide.
    int glideMilliseconds() const { return m_milliseconds; }

    // Starts gliding from the rectangle given (where the highlight is now)
    // towards wherever the selected option will be.
    void glide(const QRectF& from, const HighlightMotion& motion);
    // Stands at the selected option at once.
    void jump();

signals:
    // The highlight moved: repaint.
    void changed();

private:
    QRectF m_from;
    SpringAnimation m_progress;
    int m_milliseconds = 0;
};
