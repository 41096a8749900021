#pragma once

#include "Core/Theme/SpringAnimation.h"
#include "Features/Result/ResultPanelRules.h"

#include <QGraphicsEffect>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QPropertyAnimation;
class QScrollArea;

// How the pieces of the result panel come and go: a piece that enters
// fades (and grows) into place, one that leaves stays on screen until its
// fade has ended. A piece that sits in a TransitionSlot also opens and
// closes its room in the layout, so the pieces around it slide instead of
// jumping.
namespace ResultPanelMotion {

class Presence;

// Shows or hides a piece with its transition. A change while the previous
// one still runs starts from the point reached. A piece in a window that is
// not on screen changes at once.
void present(QWidget* piece, bool present, ResultPanelRules::Piece kind, bool reduceMotion);
// The same with a transition of the caller's own. A piece that leaves in
// place stays in the layout while it fades; any other leaves a fading
// picture behind and goes at once (unless it sits in a TransitionSlot).
void present(QWidget* piece, bool present, const ResultPanelRules::Transition& transition,
             const ResultPanelRules::Animation& animation, bool leavesInPlace = false);
// Takes a piece that has just been replaced out of sight at once, leaving a
// picture of it that fades out where it was.
void fadeOutCopy(QWidget* piece, ResultPanelRules::Piece kind, bool reduceMotion);
// The presence that drives a piece, null before its first change.
Presence* presenceOf(const QWidget* piece);
// Whether a piece is meant to be shown (it may still be fading in), as
// opposed to merely still on screen while it leaves.
bool isPresent(const QWidget* piece);
// A piece under the widget is still coming or going.
bool isMoving(const QWidget* root);
// Nothing under the widget is moving and no appended text is still fading
// in.
bool isSettled(const QWidget* root);

} // namespace ResultPanelMotion

// Holds one piece at its natural size and takes, in its own layout, only a
// fraction of that size along one direction, so the piece's room opens and
// closes smoothly. The piece is offset within the slot by a fraction of its
// length (a move from an edge), and whatever lies outside is clipped.
class TransitionSlot : public QWidget {
public:
    TransitionSlot(QWidget* piece, Qt::Orientation orientation, QWidget* parent = nullptr);

    QWidget* piece() const { return m_piece; }
    Qt::Orientation orientation() const { return m_orientation; }
    // 0 takes no room, 1 the piece's whole length.
    double extent() const { return m_extent; }
    void setExtent(double extent);
    // The piece's offset as a fraction of its length along the slot.
    double offset() const { return m_offset; }
    void setOffset(double fraction);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize pieceSize(int width) const;
    void placePiece();

    QWidget* m_piece;
    Qt::Orientation m_orientation;
    double m_extent = 1.0;
    double m_offset = 0.0;
};

namespace ResultPanelMotion {

// Paints a piece faded and scaled about an anchor.
class TransitionEffect : public QGraphicsEffect {
public:
    explicit TransitionEffect(QObject* parent = nullptr);

    void setState(double opacity, double scale, ResultPanelRules::Anchor anchor,
                  double shift = 0.0);
    double opacity() const { return m_opacity; }
    double scale() const { return m_scale; }
    double shift() const { return m_shift; }

    QRectF boundingRectFor(const QRectF& sourceRect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    double m_opacity = 1.0;
    double m_scale = 1.0;
    ResultPanelRules::Anchor m_anchor = ResultPanelRules::Anchor::centre;
    double m_shift = 0.0;
};

// The coming and going of one piece: 1 fully there, 0 gone.
class Presence : public QObject {
public:
    explicit Presence(QWidget* piece);

    QWidget* piece() const { return m_piece; }
    bool isPresent() const { return m_present; }
    bool isRunning() const { return m_progress.isRunning(); }
    // Still on screen on its way out.
    bool isLeaving() const { return !m_present && m_progress.isRunning(); }
    double progress() const { return m_progress.value(); }
    ResultPanelRules::Animation animation() const { return m_animation; }

    void set(bool present, const ResultPanelRules::Transition& transition,
             const ResultPanelRules::Animation& animation, bool leavesInPlace);

    // Runs once the piece has left (it is hidden by then).
    std::function<void()> onGone;

private:
    QWidget* host() const;
    void apply(double progress);
    void settle();
    void leaveAsGhost();

    QWidget* m_piece;
    TransitionSlot* m_slot;
    bool m_present = true;
    ResultPanelRules::Transition m_transition;
    ResultPanelRules::Animation m_animation;
    SpringAnimation m_progress{1.0};
    QPointer<TransitionEffect> m_effect;
};

} // namespace ResultPanelMotion

// Brings the end of a scrolling column into view: the anchor at the
// column's end meets the bottom of the visible area, animated with the
// content spring (at once under Reduce Motion) or at once, after the column
// has taken in what changed. Several requests in one turn of the event loop
// scroll once; while pieces of the column still open or close it keeps
// following the end.
class ColumnScroller : public QObject {
public:
    ColumnScroller(QScrollArea* area, QWidget* column, QWidget* anchor);

    void scrollToEnd(bool animated);
    // Whether the person has scrolled away from the end since the column
    // last showed it (any scroll that is not this scroller's own).
    bool hasLeftEnd() const { return m_leftEnd; }

private:
    int endTarget();
    void follow();

    QScrollArea* m_area;
    QWidget* m_column;
    QWidget* m_anchor;
    bool m_queued = false;
    bool m_animated = false;
    bool m_scrolling = false;
    bool m_leftEnd = false;
    QPointer<QPropertyAnimation> m_animation;
    QTimer m_follow;
};
