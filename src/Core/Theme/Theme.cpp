#include "Core/Theme/Theme.h"

#include "Core/Theme/AppearanceManager.h"
#include "Platform/Appearance/SystemAppearance.h"

#include <QFontDatabase>
#include <QPainter>
#include <QVariant>
#include <QWidget>

#include <array>
#include <cmath>

namespace Theme {

namespace {

struct ColorPair {
    QColor light;
    QColor dark;
};

QColor rgba(double red, double green, double blue, double alpha = 1.0) {
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green),
                            static_cast<float>(blue), static_cast<float>(alpha));
}

const std::array<ColorPair, 14>& colorTable() {
    static const std::array<ColorPair, 14> table = {{
        {rgba(0.969, 0.969, 0.963), rgba(0.055, 0.058, 0.066)},             // page
        {rgba(1, 1, 0.996, 0.82), rgba(0.075, 0.078, 0.088, 0.76)},         // canvas
        {rgba(0.941, 0.943, 0.946, 0.72), rgba(0.105, 0.109, 0.122, 0.68)}, // inset
        {rgba(0.914, 0.92, 0.93), rgba(0.145, 0.15, 0.168)},                // hover
        {rgba(0.12, 0.132, 0.153), rgba(0.956, 0.958, 0.965)},              // ink
        {rgba(0.376, 0.397, 0.435), rgba(0.7, 0.712, 0.745)},               // ink2
        {rgba(0.555, 0.575, 0.615), rgba(0.5, 0.515, 0.555)},               // ink3
        {rgba(1, 0.769, 0.157), rgba(1, 0.827, 0.361)},                     // accent
        {rgba(0.545, 0.36, 0), rgba(1, 0.835, 0.42)},                       // accentInk
        {rgba(1, 0.769, 0.157, 0.16), rgba(1, 0.827, 0.361, 0.18)},         // accentTint
        {rgba(0.18, 0.13, 0.015), rgba(0.125, 0.09, 0.01)},                 // accentForeground
        {rgba(0.105, 0.56, 0.3), rgba(0.345, 0.78, 0.525)},                 // green
        {rgba(0.74, 0.39, 0.07), rgba(0.98, 0.64, 0.28)},                   // orange
        {rgba(0.78, 0.19, 0.245), rgba(0.95, 0.39, 0.44)},                  // red
    }};
    return table;
}

const ColorPair& pair(ColorToken token) {
    return colorTable().at(static_cast<std::size_t>(token));
}

const char* const appearanceProperty = "zeltoForcedAppearance";

// A translucent colour as it shows over an opaque one.
QColor over(const QColor& top, const QColor& bottom) {
    const float alpha = top.alphaF();
    return QColor::fromRgbF(top.redF() * alpha + bottom.redF() * (1 - alpha),
                            top.greenF() * alpha + bottom.greenF() * (1 - alpha),
                            top.blueF() * alpha + bottom.blueF() * (1 - alpha), 1.0f);
}

QFont makeFont(int pixelSize, QFont::Weight weight, bool fixedPitch) {
    QFont font = QFontDatabase::systemFont(fixedPitch ? QFontDatabase::FixedFont
                                                      : QFontDatabase::GeneralFont);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    if (fixedPitch) {
        // The desktop's fixed font may be missing, or a face that Qt does not report as
        // fixed-pitch; the hint makes font matching fall back to a monospaced face.
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
    }
    return font;
}

} // namespace

QList<ColorToken> allColorTokens() {
    return {ColorToken::page,
            ColorToken::canvas,
            ColorToken::inset,
            ColorToken::hover,
            ColorToken::ink,
            ColorToken::ink2,
            ColorToken::ink3,
            ColorToken::accent,
            ColorToken::accentInk,
            ColorToken::accentTint,
            ColorToken::accentForeground,
            ColorToken::green,
            ColorToken::orange,
            ColorToken::red};
}

QColor lightValue(ColorToken token) {
    return pair(token).light;
}

QColor darkValue(ColorToken token) {
    return pair(token).dark;
}

QColor color(ColorToken token, Appearance appearance) {
    return appearance == Appearance::dark ? darkValue(token) : lightValue(token);
}

QColor color(ColorToken token, const QWidget* widget) {
    return color(token, appearance(widget));
}

Appearance appearance(const QWidget* widget) {
    for (const QWidget* current = widget; current != nullptr;
         current = current->isWindow() ? nullptr : current->parentWidget()) {
        if (auto forced = forcedAppearance(current)) {
            return *forced;
        }
    }
    return AppearanceManager::effectiveAppearance();
}

void setForcedAppearance(QWidget* widget, std::optional<Appearance> appearance) {
    if (widget == nullptr) {
        return;
    }
    if (appearance) {
        widget->setProperty(appearanceProperty, static_cast<int>(*appearance));
        widget->setPalette(palette(*appearance));
    } else {
        widget->setProperty(appearanceProperty, QVariant());
        widget->setPalette(QPalette());
    }
    widget->update();
}

std::optional<Appearance> forcedAppearance(const QWidget* widget) {
    const QVariant value = widget != nullptr ? widget->property(appearanceProperty) : QVariant();
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toInt() == static_cast<int>(Appearance::dark) ? Appearance::dark
                                                               : Appearance::light;
}

QColor tintColor(const Tint& tint, const QWidget* widget) {
    if (const auto* token = std::get_if<ColorToken>(&tint)) {
        return color(*token, widget);
    }
    return std::get<QColor>(tint);
}

bool isDarkAppearance() {
    return AppearanceManager::effectiveAppearance() == Appearance::dark;
}

QPalette palette(Appearance appearance) {
    const auto c = [appearance](ColorToken token) {
        return color(token, appearance);
    };
    const QColor page = c(ColorToken::page);
    const QColor base = over(c(ColorToken::canvas), page);
    const QColor control = over(c(ColorToken::inset), page);

    QPalette palette;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? c(ColorToken::ink3) : c(ColorToken::ink);
        palette.setColor(group, QPalette::Window, page);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::AlternateBase, control);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::PlaceholderText, c(ColorToken::ink3));
        palette.setColor(group, QPalette::Button, control);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::BrightText, c(ColorToken::red));
        palette.setColor(group, QPalette::ToolTipBase, base);
        palette.setColor(group, QPalette::ToolTipText, c(ColorToken::ink));
        palette.setColor(group, QPalette::Highlight, c(ColorToken::accent));
        palette.setColor(group, QPalette::HighlightedText, c(ColorToken::accentForeground));
        palette.setColor(group, QPalette::Link, c(ColorToken::accentInk));
        palette.setColor(group, QPalette::LinkVisited, c(ColorToken::accentInk));
        palette.setColor(group, QPalette::Light, over(c(ColorToken::canvas), base));
        palette.setColor(group, QPalette::Midlight, c(ColorToken::hover));
        palette.setColor(group, QPalette::Mid, c(ColorToken::ink3));
        palette.setColor(group, QPalette::Dark, c(ColorToken::ink2));
        palette.setColor(group, QPalette::Shadow, QColor(0, 0, 0));
    }
    return palette;
}

qreal devicePixelScale(const QPainter& painter) {
    const QTransform transform = painter.deviceTransform();
    const qreal scale = std::hypot(transform.m11(), transform.m12());
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    return std::max({scale, ratio, qreal(1.0)});
}

bool reduceMotion() {
    return AppearanceManager::systemAppearance().reduceMotion();
}

bool reduceTransparency() {
    return AppearanceManager::systemAppearance().reduceTransparency();
}

QFont font(TypeStyle style) {
    switch (style) {
    case TypeStyle::title:
        return makeFont(19, QFont::DemiBold, false);
    case TypeStyle::headline:
        return makeFont(14, QFont::DemiBold, false);
    case TypeStyle::body:
        return makeFont(13, QFont::Normal, false);
    case TypeStyle::bodyMedium:
        return makeFont(13, QFont::Medium, false);
    case TypeStyle::caption:
        return makeFont(11, QFont::Normal, false);
    case TypeStyle::mono:
        return makeFont(11, QFont::Medium, true);
    }
    return makeFont(13, QFont::Normal, false);
}

QFont font(TypeStyle style, QFont::Weight weight) {
    QFont result = font(style);
    result.setWeight(weight);
    return result;
}

QFont title() {
    return font(TypeStyle::title);
}

QFont headline() {
    return font(TypeStyle::headline);
}

QFont body() {
    return font(TypeStyle::body);
}

QFont bodyMedium() {
    return font(TypeStyle::bodyMedium);
}

QFont caption() {
    return font(TypeStyle::caption);
}

QFont mono() {
    return font(TypeStyle::mono);
}

namespace Motion {

QEasingCurve easeOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

QEasingCurve easeInEaseOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace Motion

} // namespace Theme
