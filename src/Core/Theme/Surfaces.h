#pragma once

#include "Core/Theme/Theme.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <optional>

class QPainter;
class QWidget;

// The three backgrounds windows are built from, as paint helpers for
// widgets that draw themselves and as modifiers for widgets that do not:
//
//     zeWindowBackground(window);             // every window but the capture overlay
//     zeSurface(card);                        // cards: canvas, radius 10
//     zeControlBackground(searchField);       // text fields, selectors: inset, radius 7
//
// The window backdrop is the solid page colour. Only where a compositor
// can blur the desktop behind the window, and Reduce Transparency is off,
// is the window made translucent and the page colour laid over the blurred
// desktop as a wash (62 % light, 74 % dark); X11 has no frosted material of
// its own, and unblurred the desktop would show through too sharply to
// read.
namespace Surfaces {

inline constexpr double lightPageWash = 0.62;
inline constexpr double darkPageWash = 0.74;
inline constexpr double controlRadius = 7.0;
inline constexpr double surfaceRadius = 10.0;

struct Shadow {
    QColor color;
    double blurRadius = 0.0;
    QPointF offset;
};

// A rounded rectangle (the platform's continuous corners become circular
// ones, which read the same at these radii).
QPainterPath roundedRect(const QRectF& rect, double radius);

// Whether the widget's window shows the blurred desktop behind it.
bool isBackdropTranslucent(const QWidget* widget);
// The backdrop colour: opaque page, or the page wash when translucent.
QColor backdropColor(const QWidget* widget);
void paintWindowBackground(QPainter& painter, const QRectF& rect, const QWidget* widget);
// The backdrop inside a rounded rectangle (the face of a rounded panel).
void paintWindowBackground(QPainter& painter, const QRectF& rect, const QWidget* widget,
                           double radius);

// A card: canvas, rounded.
void paintSurface(QPainter& painter, const QRectF& rect, double radius, const QWidget* widget);
// A card's shadow: only in the dark appearance; black at 24 % / 8 %,
// blur 18 / 5, 10 / 2 px down for elevated / flat cards.
std::optional<Shadow> surfaceShadow(Theme::Appearance appearance, bool elevated);
// How far a shadow reaches beyond the shape that casts it, on every side.
int shadowReach(const Shadow& shadow);
// The shadow a rounded shape casts, on a clear canvas of the given size
// (logical pixels, at the device-pixel ratio); the shape itself is left
// clear, for its owner to draw. Drawn as Qt's drop-shadow effect draws it.
QImage shadowImage(QSize canvas, const QRectF& shape, double radius, const Shadow& shadow,
                   qreal ratio);

// A control background: inset, radius 7.
void paintControlBackground(QPainter& painter, const QRectF& rect, const QWidget* widget);

} // namespace Surfaces

// Paints the window backdrop behind a window's (or its root widget's)
// content and keeps it current when the appearance or Reduce Transparency
// changes. Call it before the window is first shown: only then can it be
// made translucent.
void zeWindowBackground(QWidget* widget);
// Puts a widget on a card surface (canvas, the radius, the dark-only
// shadow). Calling it again changes the radius and elevation. The shadow is
// painted by a sibling just under the card, never by a graphics effect: an
// effect on a card would nest inside any effect around it (a page's fade),
// which Qt cannot draw. A card without a parent casts none.
void zeSurface(QWidget* widget, double radius = Surfaces::surfaceRadius, bool elevated = false);
// Lays the control background under a widget sized and padded by its caller.
void zeControlBackground(QWidget* widget);
