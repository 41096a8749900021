#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <optional>

class QPainterPath;

// The dimming that covers one screen during a region selection: the user
// drags a rectangle on it; Esc cancels. Its points are in "up" coordinates
// (origin at the bottom-left, y growing upward), the coordinates its
// drawing rules are written in. A change repaints only what it changes (the
// edges of the old and new selection, what lies between them, the size
// label, the hint), so a pointer move costs the same on any screen size.
class CaptureOverlayView : public QWidget {
    Q_OBJECT

public:
    explicit CaptureOverlayView(QWidget* parent = nullptr);

    // Called once a valid rectangle (view, up coordinates) is released.
    std::function<void(QRectF)> onSelection;
    // Called on Esc.
    std::function<void()> onCancel;

    const std::optional<QPointF>& startPoint() const { return m_startPoint; }
    const std::optional<QPointF>& currentPoint() const { return m_currentPoint; }

    // The screen as it was (at the screen's density), painted under the
    // dimming where the window is not translucent. The dimmed picture is
    // made here, once.
    void setFrozenScreen(QImage image);
    bool hasFrozenScreen() const { return !m_frozenScreen.isNull(); }
    // The fade-in: 0 (nothing drawn) to 1.
    double fadeProgress() const { return m_fadeProgress; }
    void setFadeProgress(double progress);

    // The dimming, selection, size label and hint as drawn over the screen
    // (transparent where the screen shows through), at the view's size.
    QImage renderOverlay() const;

    // What a change of the points repaints, in widget coordinates: a
    // region that holds every pixel that can differ between the two
    // drawings.
    QRegion changedRegion(const std::optional<QPointF>& startBefore,
                          const std::optional<QPointF>& currentBefore) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointF upPoint(const QMouseEvent* event) const;
    // Moves the points and repaints what that changes.
    void setPoints(std::optional<QPointF> start, std::optional<QPointF> current);
    // The region of the view over a picture of the screen (or over nothing,
    // where the screen shows through), at an opacity (the fade-in).
    void drawOverlay(QPainter& painter, const QRegion& region, const QImage& picture,
                     double opacity) const;
    // The outline (widget coordinates) in two kinds of pieces: the straight
    // edges within an area, the rounded corners within a region.
    void drawStraightEdges(QPainter& painter, const QRectF& selection, const QRectF& area) const;
    void drawCorners(QPainter& painter, const QRectF& selection, const QRegion& region) const;
    // The part of the selection's inside that lies in area, undimmed.
    void drawUndimmed(QPainter& painter, const QPainterPath& selection, const QRectF& area,
                      const QImage& picture) const;
    void drawHint(QPainter& painter) const;
    void drawSize(QPainter& painter, const QRectF& selection) const;
    // The selection in widget coordinates, if any.
    std::optional<QRectF> widgetSelection(const std::optional<QPointF>& start,
                                          const std::optional<QPointF>& current) const;
    // Where the size label of a selection (up coordinates) lies, in widget
    // coordinates, and its text's measured size.
    QRectF sizeLabelFrame(const QRectF& selection, QSizeF* textSize = nullptr) const;
    QRectF hintFrame() const;
    // What the state draws beyond plain dimming and the undimmed inside:
    // the selection's outline band and size label, or the hint.
    QRegion decorations(const std::optional<QPointF>& start,
                        const std::optional<QPointF>& current) const;
    // Draws the part of a picture of the whole view that lies in rect.
    void drawPicturePart(QPainter& painter, const QImage& picture, const QRectF& rect) const;
    // The system font at a size in points of the selection's drawing rules.
    QFont font(double size, QFont::Weight weight) const;

    std::optional<QPointF> m_startPoint;
    std::optional<QPointF> m_currentPoint;
    QImage m_frozenScreen;
    // The frozen screen dimmed, so that a repaint only copies pixels.
    QImage m_dimmedScreen;
    double m_fadeProgress = 1.0;
};
