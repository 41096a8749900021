#include "Core/Theme/ZEIcon.h"

#include <QCache>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <QtMath>

#include <algorithm>
#include <array>
#include <memory>

namespace ZEIcons {

namespace {

constexpr int iconCount = 32;

const std::array<const char*, iconCount> caseNames = {
    "search",      "scanText",      "languages", "messageQuestion",
    "command",     "history",       "clock",     "sparkles",
    "circleAlert", "refresh",       "settings",  "arrowLeftRight",
    "close",       "triangleAlert", "arrowUp",   "copy",
    "trash",       "sliders",       "serverCog", "wandSparkles",
    "info",        "eye",           "eyeOff",    "plus",
    "chevronDown", "volume",        "image",     "alignLeft",
    "pointer",     "panels",        "clipboard", "check",
};

// Hover motions of history (5) through clipboard (30); the others use the
// default motion.
constexpr int firstTabled = 5;
constexpr std::array<double, 26> motionScale = {
    1.04, 1.08, 1.1,  1.08, 1.04, 1.04, 1.04, 1.03, 1.08, 1.04, 1.05, 1.04, 1.08,
    1.04, 1.06, 1.08, 1.08, 1.08, 1.08, 1.03, 1.08, 1.08, 1.08, 1.06, 1.05, 1.05,
};
constexpr std::array<double, 26> motionRotation = {
    0, 0, 10, 0, 28, 18, 0, 12, 0, 0, 4, -6, 0, 18, -8, 0, 0, 0, 0, 0, 0, 0, 0, -5, 4, 4,
};
constexpr std::array<double, 26> motionX = {
    1.5, 0, 0, 0, 0, 0, 1.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0,
};
constexpr std::array<double, 26> motionY = {
    0, -1, 0,  -1, 0,  0,  0,   0,  -1, -2, -1, -1, -1,
    0, -1, -1, -1, -1, -1, 1.5, -1, -1, -1, -1, -1, -1,
};
constexpr ZEIconHoverMotion defaultMotion{1.08, 0, 0, -1};

struct SystemSymbol {
    const char* name;
    ZEIcon icon;
};

// Tried in this order; the first exact match wins.
constexpr std::array<SystemSymbol, 35> systemSymbols = {{
    {"magnifyingglass", ZEIcon::search},
    {"viewfinder", ZEIcon::scanText},
    {"rectangle.and.text.magnifyingglass", ZEIcon::scanText},
    {"character.book.closed", ZEIcon::languages},
    {"character.cursor.ibeam", ZEIcon::languages},
    {"questionmark.bubble", ZEIcon::messageQuestion},
    {"questionmark.circle", ZEIcon::messageQuestion},
    {"command", ZEIcon::command},
    {"clock.arrow.circlepath", ZEIcon::history},
    {"clock", ZEIcon::clock},
    {"sparkles", ZEIcon::sparkles},
    {"exclamationmark.circle", ZEIcon::circleAlert},
    {"arrow.triangle.2.circlepath", ZEIcon::refresh},
    {"gearshape", ZEIcon::settings},
    {"arrow.left.arrow.right", ZEIcon::arrowLeftRight},
    {"xmark", ZEIcon::close},
    {"exclamationmark.triangle", ZEIcon::triangleAlert},
    {"arrow.up", ZEIcon::arrowUp},
    {"doc.on.doc", ZEIcon::copy},
    {"trash", ZEIcon::trash},
    {"slider.horizontal.3", ZEIcon::sliders},
    {"bolt.horizontal.circle", ZEIcon::serverCog},
    {"wrench.and.screwdriver", ZEIcon::wandSparkles},
    {"info.circle", ZEIcon::info},
    {"eye", ZEIcon::eye},
    {"eye.slash", ZEIcon::eyeOff},
    {"plus", ZEIcon::plus},
    {"chevron.down", ZEIcon::chevronDown},
    {"speaker.wave.2", ZEIcon::volume},
    {"photo", ZEIcon::image},
    {"text.alignleft", ZEIcon::alignLeft},
    {"selection.pin.in.out", ZEIcon::pointer},
    {"rectangle.on.rectangle", ZEIcon::panels},
    {"doc.on.clipboard", ZEIcon::clipboard},
    {"checkmark", ZEIcon::check},
}};

int position(ZEIcon icon) {
    return static_cast<int>(icon);
}

const QByteArray& templateSvg(ZEIcon icon) {
    static std::array<std::optional<QByteArray>, iconCount> loaded;
    auto& slot = loaded[static_cast<std::size_t>(position(icon))];
    if (!slot) {
        QFile file(resourcePath(icon));
        slot = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    return *slot;
}

QString colorKey(const QColor& color) {
    return color.name(QColor::HexArgb);
}

// Renders in the opaque colour; callers apply the alpha.
QSvgRenderer* renderer(ZEIcon icon, const QColor& color) {
    static QCache<QString, QSvgRenderer> renderers(128);
    const QString key = QString::number(position(icon)) + QLatin1Char('/') + color.name();
    if (QSvgRenderer* cached = renderers.object(key)) {
        return cached;
    }
    auto* created = new QSvgRenderer(svg(icon, color));
    renderers.insert(key, created);
    return created;
}

} // namespace

QList<ZEIcon> allCases() {
    QList<ZEIcon> cases;
    for (int i = 0; i < iconCount; ++i) {
        cases.append(static_cast<ZEIcon>(i));
    }
    return cases;
}

QString rawValue(ZEIcon icon) {
    QString name = QString::fromLatin1(caseNames.at(static_cast<std::size_t>(position(icon))));
    name[0] = name[0].toUpper();
    return QStringLiteral("ZELucide") + name;
}

std::optional<ZEIcon> fromRawValue(const QString& raw) {
    for (ZEIcon icon : allCases()) {
        if (rawValue(icon) == raw) {
            return icon;
        }
    }
    return std::nullopt;
}

ZEIcon fromSystemSymbol(const QString& name) {
    for (const SystemSymbol& symbol : systemSymbols) {
        if (name == QLatin1String(symbol.name)) {
            return symbol.icon;
        }
    }
    return ZEIcon::sparkles;
}

ZEIconHoverMotion hoverMotion(ZEIcon icon) {
    const int index = position(icon) - firstTabled;
    if (index < 0 || index >= static_cast<int>(motionScale.size())) {
        return defaultMotion;
    }
    const auto i = static_cast<std::size_t>(index);
    return {motionScale[i], motionRotation[i], motionX[i], motionY[i]};
}

QString resourcePath(ZEIcon icon) {
    return QStringLiteral(":/icons/") + rawValue(icon) + QStringLiteral(".svg");
}

QByteArray svg(ZEIcon icon, const QColor& color) {
    QByteArray data = templateSvg(icon);
    const QColor opaque(color.red(), color.green(), color.blue());
    data.replace("currentColor", opaque.name(QColor::HexRgb).toLatin1());
    return data;
}

QPixmap pixmap(ZEIcon icon, int size, const QColor& color, qreal devicePixelRatio) {
    static QCache<QString, QPixmap> pixmaps(512);
    const QString key = QStringLiteral("%1/%2/%3/%4")
                            .arg(position(icon))
                            .arg(colorKey(color))
                            .arg(size)
                            .arg(devicePixelRatio);
    if (QPixmap* cached = pixmaps.object(key)) {
        return *cached;
    }
    const int side = std::max(1, qRound(size * devicePixelRatio));
    QPixmap result(side, side);
    result.fill(Qt::transparent);
    {
        QPainter painter(&result);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer(icon, color)->render(&painter, QRectF(0, 0, side, side));
        if (color.alpha() < 255) {
            // Faded as a whole, so crossing strokes do not add up.
            painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            painter.fillRect(result.rect(), QColor(0, 0, 0, color.alpha()));
        }
    }
    result.setDevicePixelRatio(devicePixelRatio);
    pixmaps.insert(key, new QPixmap(result));
    return result;
}

void paint(QPainter& painter, ZEIcon icon, const QRectF& rect, const QColor& color) {
    if (color.alpha() == 255) {
        renderer(icon, color)->render(&painter, rect);
        return;
    }
    // A translucent glyph is drawn opaque into a layer that is then faded
    // as a whole, so crossing strokes do not add up.
    const QRectF device = painter.deviceTransform().mapRect(rect);
    const qreal scale = std::max({device.width() / std::max(rect.width(), 1e-6),
                                  device.height() / std::max(rect.height(), 1e-6), qreal(1.0)});
    const QSize layerSize(std::max(1, qCeil(rect.width() * scale)),
                          std::max(1, qCeil(rect.height() * scale)));
    QImage layer(layerSize, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing);
        renderer(icon, color)->render(&layerPainter, QRectF(QPointF(), QSizeF(layerSize)));
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(painter.opacity() * color.alphaF());
    painter.drawImage(rect, layer);
    painter.restore();
}

} // namespace ZEIcons
