#pragma once

#include "Core/Theme/SpringAnimation.h"

#include <QPixmap>
#include <QWidget>

// The history list's change of type filter: laid over the content while it
// runs, it draws the old content drifting out to one side and the new
// content sliding in from the other, both fading, clipped to its own
// rectangle. The content under it is already the new one; the overlay
// hides itself when the motion ends.
class HistoryFilterTransition : public QWidget {
    Q_OBJECT

public:
    // Where the new content comes from and the old one goes, in pixels.
    static constexpr double insertionDistance = 20.0;
    static constexpr double removalDistance = 14.0;
    // The plain fade that stands in for the spring under Reduce Motion.
    static constexpr int reducedMotionMilliseconds = 140;

    struct Frame {
        double incomingOffset = 0;
        double incomingOpacity = 1;
        double outgoingOffset = 0;
        double outgoingOpacity = 0;
    };
    // At progress 0 the old content is in place; at 1 the new one is.
    // Moving forward (to a chip further right) brings the new content in
    // from the right.
    static Frame frame(double progress, bool movesForward, bool reduceMotion);

    explicit HistoryFilterTransition(QWidget* parent = nullptr);

    // Starts from the two pictures; a running transition is replaced.
    void start(const QPixmap& outgoing, const QPixmap& incoming, bool movesForward);
    bool isRunning() const { return isVisible(); }
    bool movesForward() const { return m_movesForward; }
    bool reducesMotion() const { return m_reduceMotion; }
    Frame currentFrame() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SpringAnimation m_progress;
    QPixmap m_outgoing;
    QPixmap m_incoming;
    bool m_movesForward = true;
    bool m_reduceMotion = false;
};
