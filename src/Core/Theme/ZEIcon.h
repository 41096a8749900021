#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QString>

#include <optional>

class QPainter;
class QRectF;

// The application's 32 interface glyphs (the Lucide set). Each is a
// template: drawn in one colour, the caller's text colour.
enum class ZEIcon {
    search,
    scanText,
    languages,
    messageQuestion,
    command,
    history,
    clock,
    sparkles,
    circleAlert,
    refresh,
    settings,
    arrowLeftRight,
    close,
    triangleAlert,
    arrowUp,
    copy,
    trash,
    sliders,
    serverCog,
    wandSparkles,
    info,
    eye,
    eyeOff,
    plus,
    chevronDown,
    volume,
    image,
    alignLeft,
    pointer,
    panels,
    clipboard,
    check,
};

// The little motion of a glyph while the pointer rests on it: scale, turn
// in degrees (clockwise positive), shift in pixels (y grows downwards).
struct ZEIconHoverMotion {
    double scale = 1.0;
    double rotation = 0.0;
    double x = 0.0;
    double y = 0.0;

    friend bool operator==(const ZEIconHoverMotion&, const ZEIconHoverMotion&) = default;
};

namespace ZEIcons {

QList<ZEIcon> allCases();
// The asset name: "ZELucide" and the case name with a capital first letter.
QString rawValue(ZEIcon icon);
// The icon whose asset name this is; any other text gives none.
std::optional<ZEIcon> fromRawValue(const QString& raw);
// The icon for a system-symbol name used by the command palette and the
// toasts (exact, case-sensitive); any other name gives sparkles.
ZEIcon fromSystemSymbol(const QString& name);
ZEIconHoverMotion hoverMotion(ZEIcon icon);

// The Qt resource that holds the glyph.
QString resourcePath(ZEIcon icon);
// The glyph's SVG with its strokes in the colour (opaque; the colour's alpha
// applies when drawing); empty when the resource is missing.
QByteArray svg(ZEIcon icon, const QColor& color);

// The glyph tinted with a colour, size x size logical pixels at the given
// device-pixel ratio. Cached by icon, colour, size and ratio.
QPixmap pixmap(ZEIcon icon, int size, const QColor& color, qreal devicePixelRatio = 1.0);
// Draws the glyph as vectors into a rectangle (for transformed painting).
void paint(QPainter& painter, ZEIcon icon, const QRectF& rect, const QColor& color);

} // namespace ZEIcons
