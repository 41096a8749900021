#include "Core/Theme/FocusRing.h"

#include "Core/Theme/Surfaces.h"
#include "Core/Theme/Theme.h"

#include <QPainter>

#include <algorithm>

namespace FocusRing {

bool isKeyboardReason(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ShortcutFocusReason;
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
