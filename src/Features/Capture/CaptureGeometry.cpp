#include "Features/Capture/CaptureGeometry.h"

#include <algorithm>
#include <cmath>

namespace CaptureGeometry {

namespace {

// In up coordinates QRectF's top() is the lowest edge: say what is meant.
double minY(const QRectF& rect) {
    return rect.y();
}
double maxY(const QRectF& rect) {
    return rect.y() + rect.height();
}

} // namespace

QRectF selectionRect(QPointF a, QPointF b) {
    return QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(a.x() - b.x()),
                  std::abs(a.y() - b.y()));
}

bool isAcceptedSelection(const QRectF& rect) {
    return rect.width() > 4 && rect.height() > 4;
}

QString sizeLabelText(const QRectF& selection) {
    return QStringLiteral("%1 \u00D7 %2")
        .arg(qint64(std::trunc(selection.width())))
        .arg(qint64(std::trunc(selection.height())));
}

QRectF sizeLabelFrame(const QRectF& selection, const QRectF& bounds, QSizeF textSize) {
    constexpr double height = 22;
    const double width = std::ceil(textSize.width()) + 16;
    const double below = minY(selection) - height - 8;
    const double y =
        below >= 12 ? below : std::min(maxY(selection) + 8, maxY(bounds) - height - 12);
    const double x =
        std::min(bounds.x() + bounds.width() - width - 12, std::max(selection.x(), 12.0));
    return QRectF(x, y, width, height);
}

HintLayout hintLayout(const QRectF& bounds, QSizeF titleSize, QSizeF keySize) {
    const double key = std::max(std::ceil(keySize.width()) + 12, 30.0);
    const double width = std::ceil(titleSize.width()) + key + 44;
    HintLayout layout;
    layout.pill = QRectF(bounds.center().x() - width / 2, maxY(bounds) - 36 - 24, width, 36);
    layout.titleOrigin =
        QPointF(layout.pill.left() + 14, layout.pill.center().y() - titleSize.height() / 2);
    layout.badge = QRectF(layout.pill.x() + layout.pill.width() - key - 10,
                          layout.pill.center().y() - 10, key, 20);
    layout.keyOrigin = centredTextOrigin(layout.badge, keySize);
    return layout;
}

QPointF centredTextOrigin(const QRectF& frame, QSizeF textSize) {
    return QPointF(frame.center().x() - textSize.width() / 2,
                   frame.center().y() - textSize.height() / 2);
}

QPointF fromWidget(QPointF point, double viewHeight) {
    return QPointF(point.x(), viewHeight - point.y());
}

QRectF toWidget(const QRectF& rect, double viewHeight) {
    return QRectF(rect.x(), viewHeight - rect.y() - rect.height(), rect.width(), rect.height());
}

QRectF upFrame(const QRectF& screenGeometry, const QRectF& primaryGeometry) {
    return QRectF(screenGeometry.x() - primaryGeometry.x(),
                  primaryGeometry.y() + primaryGeometry.height() -
                      (screenGeometry.y() + screenGeometry.height()),
                  screenGeometry.width(), screenGeometry.height());
}

QRectF viewToGlobalUp(const QRectF& rect, const QRectF& windowUpFrame) {
    return QRectF(rect.x() + windowUpFrame.x(), rect.y() + windowUpFrame.y(), rect.width(),
                  rect.height());
}

QRectF upToCapture(const QRectF& rect, std::optional<double> primaryHeight) {
    if (!primaryHeight) {
        return rect;
    }
    return QRectF(rect.x(), *primaryHeight - maxY(rect), rect.width(), rect.height());
}

} // namespace CaptureGeometry
