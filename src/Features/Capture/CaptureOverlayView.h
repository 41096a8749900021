#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

// The dimming that covers one screen during a region selection: the user
// drags a rectangle on it; Esc cancels. Its points are in "up" coordinates
// (origin at the bottom-left, y growing upward), the coordinates its
// drawing rules are written in.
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

    // The screen as it was, painted under the dimming where the window
    // cannot be translucent.
    void setFrozenScreen(QImage image);
    bool hasFrozenScreen() const { return !m_frozenScreen.isNull(); }
    // The fade-in: 0 (nothing drawn) to 1.
    double fadeProgress() const { return m_fadeProgress; }
    void setFadeProgress(double progress);

    // The dimming, selection, size label and hint as drawn over the screen
    // (transparent where the screen shows through), at the view's size.
    QImage renderOverlay() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointF upPoint(const QMouseEvent* event) const;
    void drawOverlay(QPainter& painter) const;
    void drawHint(QPainter& painter) const;
    void drawSize(QPainter& painter, const QRectF& selection) const;
    // The system font at a size in points of the selection's drawing rules.
    QFont font(double size, QFont::Weight weight) const;

    std::optional<QPointF> m_startPoint;
    std::optional<QPointF> m_currentPoint;
    QImage m_frozenScreen;
    double m_fadeProgress = 1.0;
};
