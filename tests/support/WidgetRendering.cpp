#include "support/WidgetRendering.h"

#include <QLayout>
#include <QList>
#include <QPainter>
#include <QWidget>

#include <cstdlib>

QImage renderWidget(QWidget& widget, const QColor& background, qreal devicePixelRatio) {
    // Lay out the widget and its ancestors first, outermost first, so the
    // image has the size the widget is drawn at.
    QList<QWidget*> chain;
    for (QWidget* current = &widget; current != nullptr; current = current->parentWidget()) {
        chain.prepend(current);
    }
    for (QWidget* current : chain) {
        current->ensurePolished();
        if (current->layout() != nullptr) {
            current->layout()->activate();
        }
    }
    const QSize size = widget.size() * devicePixelRatio;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(background);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QColor faded(QColor color, double factor) {
    color.setAlphaF(static_cast<float>(color.alphaF() * factor));
    return color;
}

QColor composedOver(const QColor& top, const QColor& bottom) {
    const double alpha = top.alphaF();
    return QColor::fromRgbF(
        static_cast<float>(top.redF() * alpha + bottom.redF() * (1 - alpha)),
        static_cast<float>(top.greenF() * alpha + bottom.greenF() * (1 - alpha)),
        static_cast<float>(top.blueF() * alpha + bottom.blueF() * (1 - alpha)), 1.0f);
}

bool colorsClose(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance &&
           std::abs(a.alpha() - b.alpha()) <= tolerance;
}

QString colorMismatch(const QColor& actual, const QColor& expected, int tolerance) {
    return QStringLiteral("%1 is not within %2 of %3")
        .arg(actual.name(QColor::HexArgb))
        .arg(tolerance)
        .arg(expected.name(QColor::HexArgb));
}
