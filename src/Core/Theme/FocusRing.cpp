#include "Core/Theme/FocusRing.h"

#include "Core/Theme/Surfaces.h"
#include "Core/Theme/Theme.h"

#include <QFocusEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace FocusRing {

bool isKeyboardReason(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ShortcutFocusReason;
}

Tracker::Tracker(QWidget* control)
    : QObject(control)
    , m_control(control) {
    control->installEventFilter(this);
}

bool Tracker::showsRing() const {
    return m_fromKeyboard && m_control->hasFocus();
}

bool Tracker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_control) {
        switch (event->type()) {
        case QEvent::FocusIn:
            m_fromKeyboard = isKeyboardReason(static_cast<QFocusEvent*>(event)->reason());
            break;
        case QEvent::FocusOut:
        case QEvent::MouseButtonPress:
            if (std::exchange(m_fromKeyboard, false)) {
                m_control->update();
            }
            break;
        default:
            break;
        }
    }
    return false;
}

void paint(QPainter& painter, const QRectF& bounds, double radius, const QWidget* widget,
           double penWidth) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::color(Theme::ColorToken::accent, widget), penWidth));
    painter.setBrush(Qt::NoBrush);
    // The stroke's centre line lies half a pen inside, so the whole ring
    // stays on the control and keeps the outline's curve.
    const double inset = penWidth / 2.0;
    painter.drawPath(Surfaces::roundedRect(bounds.adjusted(inset, inset, -inset, -inset),
                                           std::max(0.0, radius - inset)));
    painter.restore();
}

} // namespace FocusRing
