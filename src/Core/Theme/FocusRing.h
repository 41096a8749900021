#pragma once

#include <QObject>
#include <QRectF>
#include <Qt>

class QPainter;
class QWidget;

// The ring that shows where the keyboard focus is. It marks focus reached
// from the keyboard only: a click, or a window that becomes active again,
// draws none.
namespace FocusRing {

constexpr double width = 2.0;

bool isKeyboardReason(Qt::FocusReason reason);

// Watches a control's focus: whether it came from the keyboard, until the
// focus goes or a click takes over.
class Tracker : public QObject {
public:
    explicit Tracker(QWidget* control);
    bool showsRing() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_control;
    bool m_fromKeyboard = false;
};

// Strokes the ring in the accent colour just inside bounds, following a
// corner radius measured at bounds' edge.
void paint(QPainter& painter, const QRectF& bounds, double radius, const QWidget* widget,
           double penWidth = width);

} // namespace FocusRing
