#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

// The geometry of region selection as pure functions. Overlay coordinates
// follow the selection's own drawing rules: origin at the bottom-left of
// the view, y growing upward ("up" coordinates). Global "up" coordinates
// have their origin at the bottom-left of the primary screen; capture
// coordinates at its top-left, y growing downward.
namespace CaptureGeometry {

// Origin at the smaller x and y of the two points, size their distance.
QRectF selectionRect(QPointF a, QPointF b);
// Wider than 4 points and taller than 4 points, both strictly.
bool isAcceptedSelection(const QRectF& rect);

// "W × H": each side truncated toward zero (U+00D7 between spaces).
QString sizeLabelText(const QRectF& selection);
// The size label's frame (up coordinates) for a text of the given measured
// size: 8 points below the selection when that leaves 12 points to the
// view's bottom, otherwise 8 points above it but at least 12 points below
// the view's top; 12 points inside the right edge at the most.
QRectF sizeLabelFrame(const QRectF& selection, const QRectF& bounds, QSizeF textSize);

struct HintLayout {
    QRectF pill;
    QPointF titleOrigin; // the title's bottom-left corner (up coordinates)
    QRectF badge;
    QPointF keyOrigin;
};
// The hint pill centred 24 points below the view's top.
HintLayout hintLayout(const QRectF& bounds, QSizeF titleSize, QSizeF keySize);

// A text of the measured size centred in a frame: its bottom-left corner.
QPointF centredTextOrigin(const QRectF& frame, QSizeF textSize);

// Between a view's up coordinates and Qt's widget coordinates (y down).
QPointF fromWidget(QPointF point, double viewHeight);
QRectF toWidget(const QRectF& rect, double viewHeight);

// A screen's frame in global up coordinates, from Qt's global geometry of
// the screen and of the primary screen.
QRectF upFrame(const QRectF& screenGeometry, const QRectF& primaryGeometry);
// A rectangle of an overlay view to global up coordinates.
QRectF viewToGlobalUp(const QRectF& rect, const QRectF& windowUpFrame);
// Global up coordinates to capture coordinates; primaryHeight: the height
// of the primary screen, nullopt when the system lists no screen (the
// rectangle is then returned unchanged).
QRectF upToCapture(const QRectF& rect, std::optional<double> primaryHeight);

} // namespace CaptureGeometry
