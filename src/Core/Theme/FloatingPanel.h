#pragma once

#include <QImage>
#include <QMargins>
#include <QObject>
#include <QRectF>

class QGraphicsDropShadowEffect;
class QPainter;
class QWidget;

// The window set-up shared by the frameless rounded panels (toast, card,
// command palette, chat): the panel's face is a rounded rectangle inside
// the window, and nothing of the window may show around it.
//
// - Where a compositor runs the window is translucent: the corners show
//   what is behind it, and there is room around the face for a shadow.
// - Where none runs a window cannot be partly transparent: its shape is
//   cut to the rounded face instead (no black corners), and there is no
//   shadow, since nothing could draw it.
//
//     auto* shape = new FloatingPanel(window, 16.0, Theme::isDarkAppearance());
//     content->setGeometry(shape->faceRect());   // or lay out inside shape->margins()
//
// The shape follows the window's size: resize the window and the face and
// the cut (or the shadow's room) follow. Build it before the window is
// first shown: only then can the window be made translucent.
//
// A panel whose visible face is smaller than the panel itself (a floating
// bar in the middle of a clear panel) sets face insets: the cut and the
// shadow then follow the smaller face.
class FloatingPanel : public QObject {
    Q_OBJECT

public:
    // Room left around the face for a shadow, on every side.
    static constexpr int shadowMargin = 16;
    static constexpr double shadowBlur = 18.0;
    static constexpr double shadowOffsetY = 6.0;
    static constexpr double shadowAlpha = 0.3;

    // castsShadow asks for a shadow (the panels cast one in the dark
    // appearance); it is drawn only where a compositor can show it.
    FloatingPanel(QWidget* window, double radius, bool castsShadow);

    // Whether a compositor runs, so the window is translucent.
    static bool isTranslucent();

    double radius() const { return m_radius; }
    void setRadius(double radius);
    bool castsShadow() const { return m_castsShadow; }
    // Turning the shadow on or off changes the room around the face.
    void setCastsShadow(bool castsShadow);
    // Cast and drawn.
    bool showsShadow() const { return m_castsShadow && m_translucent; }

    // Between the window's edges and the panel: the shadow's room.
    QMargins margins() const;
    // Between the panel and its visible face (none at first).
    QMargins faceInsets() const { return m_faceInsets; }
    void setFaceInsets(const QMargins& insets);
    // The face, in window coordinates.
    QRectF faceRect() const;
    // The window size that holds a panel of this size (its face insets
    // included).
    QSize windowSize(const QSize& faceSize) const;

    // The drop shadow for the widget that paints the face (nothing when no
    // shadow shows). Call again after setCastsShadow.
    void applyShadow(QWidget* face);
    // The same shadow painted by the window itself, under its content, for
    // a face whose content changes often (an effect on the face would
    // render all of it again at every change). The face is left clear.
    void paintShadow(QPainter& painter);

signals:
    // The face moved or changed size inside the window.
    void faceChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static void configure(QGraphicsDropShadowEffect* effect);
    void updateShape();

    QWidget* m_window;
    double m_radius;
    bool m_translucent;
    bool m_castsShadow;
    QMargins m_faceInsets;
    // The last painted shadow, kept while the face keeps its shape.
    QImage m_shadow;
    QRectF m_shadowFace;
    double m_shadowRadius = 0.0;
};
