#pragma once

#include <QColor>
#include <QImage>
#include <QString>

class QWidget;

// Draws a widget and its children into an image laid on a background
// colour, without the window background Qt would otherwise add, at a
// device-pixel ratio (the image is ratio times the widget's size).
QImage renderWidget(QWidget& widget, const QColor& background = Qt::transparent,
                    qreal devicePixelRatio = 1.0);

// The colour at a fraction of its own opacity.
QColor faded(QColor color, double factor);

// A colour laid over an opaque one, as the painter composes it.
QColor composedOver(const QColor& top, const QColor& bottom);

// Channel-wise closeness, 0 to 255 per channel.
bool colorsClose(const QColor& a, const QColor& b, int tolerance = 2);
QString colorMismatch(const QColor& actual, const QColor& expected, int tolerance = 2);

// Checks that a colour is (nearly) another: VERIFY_COLOR(actual, expected[, tolerance]).
#define VERIFY_COLOR(actual, ...)                                                                  \
    QVERIFY2(colorsClose(actual, __VA_ARGS__), qPrintable(colorMismatch(actual, __VA_ARGS__)))
