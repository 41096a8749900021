#pragma once

#include "Core/Theme/Spring.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPalette>

#include <optional>
#include <variant>

class QPainter;
class QWidget;

// The design tokens every window draws with: 14 colours with a light and a
// dark value, six type styles and three springs. Colours are resolved when
// a widget paints, against the appearance that widget is drawn in, so a
// change of appearance shows at the next repaint without rebuilding views.
//
//     painter.setPen(Theme::color(Theme::ColorToken::ink2, this));
//     label->setFont(Theme::font(Theme::TypeStyle::caption, QFont::Medium));
//     animation.animateTo(1.0, Theme::Motion::press);
namespace Theme {

enum class Appearance {
    light,
    dark,
};

enum class ColorToken {
    page,
    canvas,
    inset,
    hover,
    ink,
    ink2,
    ink3,
    accent,
    accentInk,
    accentTint,
    accentForeground,
    green,
    orange,
    red,
};

QList<ColorToken> allColorTokens();
QColor lightValue(ColorToken token);
QColor darkValue(ColorToken token);
QColor color(ColorToken token, Appearance appearance);
// The token in the appearance the widget is drawn in (its own or an
// ancestor's forced appearance, else the application's); a null widget
// reads the application's appearance.
QColor color(ColorToken token, const QWidget* widget);

// A colour token, which follows the appearance, or a fixed colour (white or
// black on a surface that keeps its look in both appearances).
using Tint = std::variant<ColorToken, QColor>;
QColor tintColor(const Tint& tint, const QWidget* widget);

// The appearance a widget is drawn in.
Appearance appearance(const QWidget* widget);
// Forces a light or dark appearance on a widget and its children (nullopt
// lets it follow its parent / the application again). The widget also gets
// the matching palette, so plain Qt controls inside it follow.
void setForcedAppearance(QWidget* widget, std::optional<Appearance> appearance);
std::optional<Appearance> forcedAppearance(const QWidget* widget);

// True when the application as a whole is drawn dark. Floating panels read
// it when they are built to decide whether they cast a shadow.
bool isDarkAppearance();

// The palette of an appearance, built from the tokens (the translucent
// surface tokens composed over the page colour). Disabled text reads ink3.
QPalette palette(Appearance appearance);

// Device pixels per logical pixel of what the painter draws on (the device's
// ratio, or the scale of a widget rendered into a larger image), for
// choosing the resolution of pixmaps.
qreal devicePixelScale(const QPainter& painter);

// How strongly a disabled control is drawn: the whole control, label and
// fill, at this opacity.
inline constexpr double disabledOpacity = 0.4;

// The accessibility settings of the desktop.
bool reduceMotion();
bool reduceTransparency();

enum class TypeStyle {
    title,      // 19 px semibold (rounded where the desktop has a rounded face)
    headline,   // 14 px semibold
    body,       // 13 px regular
    bodyMedium, // 13 px medium
    caption,    // 11 px regular
    mono,       // 11 px medium, the system's fixed-width font
};

QFont font(TypeStyle style);
// The style at another weight (for example caption at medium weight).
QFont font(TypeStyle style, QFont::Weight weight);
QFont title();
QFont headline();
QFont body();
QFont bodyMedium();
QFont caption();
QFont mono();

namespace Motion {
// Switching a page, a filter or a selection.
inline constexpr Spring tab{0.42, 0.86, 0.12};
// Content inserted or growing in the chat and result panels.
inline constexpr Spring content{0.46, 0.9, 0.1};
// Press feedback of buttons.
inline constexpr Spring press{0.24, 0.82, 0.0};
// The standard ease-out timing (cubic Bézier 0, 0, 0.58, 1), for the short
// transitions that replace springs under Reduce Motion.
QEasingCurve easeOut();
// The standard ease-in-ease-out timing (cubic Bézier 0.42, 0, 0.58, 1), for
// window animations.
QEasingCurve easeInEaseOut();
} // namespace Motion

} // namespace Theme
