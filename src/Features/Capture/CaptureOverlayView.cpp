#include "Features/Capture/CaptureOverlayView.h"

#include "Features/Capture/CaptureGeometry.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

QColor black(double alpha) {
    return QColor::fromRgbF(0, 0, 0, float(alpha));
}

QColor white(double alpha) {
    return QColor::fromRgbF(1, 1, 1, float(alpha));
}

constexpr double cornerRadius = 5;
// Beyond the selection's edge: half the outer stroke (3) and antialiasing.
constexpr double outlineOutside = 3;
// Inside it: the corner radius (5) and the same.
constexpr double outlineInside = 8;

// The whole pixels that a rectangle touches.
QRect outward(const QRectF& rect) {
    return rect.toAlignedRect();
}

// The whole pixels that lie entirely inside a rectangle.
QRect inward(const QRectF& rect) {
    const int left = int(std::ceil(rect.left()));
    const int top = int(std::ceil(rect.top()));
    const int right = int(std::floor(rect.right()));
    const int bottom = int(std::floor(rect.bottom()));
    return right > left && bottom > top ? QRect(left, top, right - left, bottom - top) : QRect();
}

// Where the outline drawn on a selection that changes from a to b differs
// (widget coordinates): both strips of an edge that moves, only the ends of
// one that stays (a drag from a fixed corner moves two edges).
QRegion outlineChange(const QRectF& a, const QRectF& b) {
    // The outline reaches this far on either side of an edge, and the
    // corners this far along it.
    constexpr double reach = outlineInside;
    constexpr double ends = cornerRadius + outlineOutside + 3;
    QRegion changed;
    // An edge at a coordinate, along a span of the other.
    const auto edge = [&changed](bool vertical, double atA, double fromA, double toA, double atB,
                                 double fromB, double toB) {
        const auto strip = [vertical](double at, double from, double to) {
            return vertical ? QRectF(at - reach, from, 2 * reach, to - from)
                            : QRectF(from, at - reach, to - from, 2 * reach);
        };
        QRegion both = QRegion(outward(strip(atA, fromA - reach, toA + reach))) |
                       QRegion(outward(strip(atB, fromB - reach, toB + reach)));
        if (atA == atB) {
            const double from = std::max(fromA, fromB) + ends;
            const double to = std::min(toA, toB) - ends;
            if (to > from) {
                both -= QRegion(inward(strip(atA, from, to)));
            }
        }
        changed |= both;
    };
    edge(true, a.left(), a.top(), a.bottom(), b.left(), b.top(), b.bottom());
    edge(true, a.right(), a.top(), a.bottom(), b.right(), b.top(), b.bottom());
    edge(false, a.top(), a.left(), a.right(), b.top(), b.left(), b.right());
    edge(false, a.bottom(), a.left(), a.right(), b.bottom(), b.left(), b.right());
    return changed;
}

} // namespace

CaptureOverlayView::CaptureOverlayView(QWidget* parent)
    : QWidget(parent) {
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    // Every repaint covers its whole region itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CaptureOverlayView::setFrozenScreen(QImage image) {
    m_frozenScreen = image.isNull() ? image : image.convertToFormat(QImage::Format_RGB32);
    m_dimmedScreen = m_frozenScreen;
    if (!m_dimmedScreen.isNull()) {
        const double ratio = m_dimmedScreen.devicePixelRatio();
        m_dimmedScreen.setDevicePixelRatio(1);
        QPainter painter(&m_dimmedScreen);
        painter.fillRect(m_dimmedScreen.rect(), black(0.32));
        painter.end();
        m_dimmedScreen.setDevicePixelRatio(ratio);
    }
    update();
}

void CaptureOverlayView::setFadeProgress(double progress) {
    m_fadeProgress = std::clamp(progress, 0.0, 1.0);
    update();
}

QFont CaptureOverlayView::font(double size, QFont::Weight weight) const {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Sizes are in points of the screen's coordinates, that is pixels at
    // a device-pixel ratio of 1.
    font.setPointSizeF(size * 72.0 / logicalDpiY());
    font.setWeight(weight);
    return font;
}

QPointF CaptureOverlayView::upPoint(const QMouseEvent* event) const {
    return CaptureGeometry::fromWidget(event->position(), height());
}

void CaptureOverlayView::setPoints(std::optional<QPointF> start, std::optional<QPointF> current) {
    if (start == m_startPoint && current == m_currentPoint) {
        return;
    }
    const std::optional<QPointF> startBefore = std::exchange(m_startPoint, start);
    const std::optional<QPointF> currentBefore = std::exchange(m_currentPoint, current);
    update(changedRegion(startBefore, currentBefore));
}

void CaptureOverlayView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF point = upPoint(event);
    setPoints(point, point);
}

void CaptureOverlayView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Past the screen's edge the points are used as they are.
    setPoints(m_startPoint, upPoint(event));
}

void CaptureOverlayView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    setPoints(m_startPoint, upPoint(event));
    if (m_startPoint) {
        const QRectF selection = CaptureGeometry::selectionRect(*m_startPoint, *m_currentPoint);
        if (CaptureGeometry::isAcceptedSelection(selection)) {
            if (onSelection) {
                onSelection(selection);
            }
            return;
        }
    }
    // Too small: start over on the same overlay.
    setPoints(std::nullopt, std::nullopt);
}

void CaptureOverlayView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (onCancel) {
            onCancel();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

std::optional<QRectF>
CaptureOverlayView::widgetSelection(const std::optional<QPointF>& start,
                                    const std::optional<QPointF>& current) const {
    if (!start || !current) {
        return std::nullopt;
    }
    return CaptureGeometry::toWidget(CaptureGeometry::selectionRect(*start, *current), height());
}

QRectF CaptureOverlayView::sizeLabelFrame(const QRectF& selection, QSizeF* textSize) const {
    const QString text = CaptureGeometry::sizeLabelText(selection);
    const QSizeF measured = QFontMetricsF(font(10.5, QFont::Medium)).size(Qt::TextSingleLine, text);
    if (textSize) {
        *textSize = measured;
    }
    return CaptureGeometry::toWidget(
        CaptureGeometry::sizeLabelFrame(selection, QRectF(QPointF(0, 0), size()), measured),
        height());
}

QRectF CaptureOverlayView::hintFrame() const {
    const QSizeF titleSize = QFontMetricsF(font(12.5, QFont::Medium))
                                 .size(Qt::TextSingleLine, QStringLiteral("拖拽选择区域"));
    const QSizeF keySize =
        QFontMetricsF(font(10.5, QFont::Medium)).size(Qt::TextSingleLine, QStringLiteral("esc"));
    return CaptureGeometry::toWidget(
        CaptureGeometry::hintLayout(QRectF(QPointF(0, 0), size()), titleSize, keySize).pill,
        height());
}

QRegion CaptureOverlayView::decorations(const std::optional<QPointF>& start,
                                        const std::optional<QPointF>& current) const {
    const std::optional<QRectF> selection = widgetSelection(start, current);
    if (!selection) {
        return QRegion(outward(hintFrame().adjusted(-2, -2, 2, 2)));
    }
    const QRectF up = CaptureGeometry::selectionRect(*start, *current);
    QRegion band(outward(
        selection->adjusted(-outlineOutside, -outlineOutside, outlineOutside, outlineOutside)));
    band -= QRegion(
        inward(selection->adjusted(outlineInside, outlineInside, -outlineInside, -outlineInside)));
    return band | QRegion(outward(sizeLabelFrame(up).adjusted(-1, -1, 1, 1)));
}

QRegion CaptureOverlayView::changedRegion(const std::optional<QPointF>& startBefore,
                                          const std::optional<QPointF>& currentBefore) const {
    // Outside the decorations a pixel is either dimmed or shows the screen
    // undimmed, by whether it lies inside the selection: it changes only
    // where it is inside one selection and not the other.
    const std::optional<QRectF> before = widgetSelection(startBefore, currentBefore);
    const std::optional<QRectF> after = widgetSelection(m_startPoint, m_currentPoint);
    const QRegion inside = (before ? QRegion(outward(*before)) : QRegion())
                               .xored(after ? QRegion(outward(*after)) : QRegion());
    if (!before || !after) {
        return (decorations(startBefore, currentBefore) |
                decorations(m_startPoint, m_currentPoint) | inside) &
               QRegion(rect());
    }
    const auto label = [this](const std::optional<QPointF>& start,
                              const std::optional<QPointF>& current) {
        return QRegion(outward(sizeLabelFrame(CaptureGeometry::selectionRect(*start, *current))
                                   .adjusted(-1, -1, 1, 1)));
    };
    return (outlineChange(*before, *after) | label(startBefore, currentBefore) |
            label(m_startPoint, m_currentPoint) | inside) &
           QRegion(rect());
}

void CaptureOverlayView::drawPicturePart(QPainter& painter, const QImage& picture,
                                         const QRectF& part) const {
    const double ratio = picture.devicePixelRatio();
    const QRectF source(part.x() * ratio, part.y() * ratio, part.width() * ratio,
                        part.height() * ratio);
    painter.drawImage(part, picture, source);
}

QImage CaptureOverlayView::renderOverlay() const {
    const double ratio = devicePixelRatioF();
    QImage layer(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    drawOverlay(painter, QRegion(rect()), QImage(), 1);
    return layer;
}

void CaptureOverlayView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    drawOverlay(painter, event->region(), m_frozenScreen, m_fadeProgress);
}

void CaptureOverlayView::drawOverlay(QPainter& painter, const QRegion& region,
                                     const QImage& picture, double opacity) const {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const bool dimmedAlready = !picture.isNull() && opacity >= 1;
    const std::optional<QRectF> selection = widgetSelection(m_startPoint, m_currentPoint);
    QPainterPath path;
    QRectF decoration;
    // A selection too small for straight edges is outlined in one piece.
    const bool inPieces = selection && selection->width() > 2 * cornerRadius + 1 &&
                          selection->height() > 2 * cornerRadius + 1;
    if (selection) {
        path.addRoundedRect(*selection, cornerRadius, cornerRadius);
        decoration = sizeLabelFrame(CaptureGeometry::selectionRect(*m_startPoint, *m_currentPoint));
    } else {
        decoration = hintFrame().adjusted(-1, -1, 1, 1);
    }

    // Qt blends an operation of more than about 96 pixel spans on its worker
    // threads: for the narrow strips a move repaints, waking them costs far
    // more than the work. The areas and the straight edges of the outline
    // go in slices of 16 pixel rows, drawn on this thread.
    const double ratio = std::max(1.0, painter.device()->devicePixelRatioF());
    const int rows = std::max(1, int(16 / ratio));
    for (const QRect& part : region) {
        for (int top = part.top(); top <= part.bottom(); top += rows) {
            const QRect slice(part.left(), top, part.width(),
                              std::min(rows, part.bottom() - top + 1));
            painter.setClipRect(slice);
            // The picture (or nothing, where the screen shows through),
            // dimmed outside the selection.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            if (picture.isNull()) {
                painter.fillRect(slice, Qt::transparent);
            } else {
                drawPicturePart(painter, dimmedAlready ? m_dimmedScreen : picture, slice);
            }
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            if (!dimmedAlready) {
                // The fade-in works on what is drawn over the screen, so
                // that it looks the same with and without a compositor.
                painter.setOpacity(opacity);
                painter.fillRect(slice, black(0.32));
                painter.setOpacity(1);
            }
            if (selection) {
                drawUndimmed(painter, path, QRectF(slice).intersected(*selection), picture);
            }
            if (inPieces) {
                painter.setOpacity(opacity);
                drawStraightEdges(painter, *selection, slice);
                painter.setOpacity(1);
            }
        }
    }
    painter.setClipping(false);

    painter.setOpacity(opacity);
    if (inPieces) {
        drawCorners(painter, *selection, region);
    } else if (selection) {
        painter.strokePath(path, QPen(black(0.28), 3));
        painter.strokePath(path, QPen(white(0.96), 1.25));
    }
    if (region.intersects(decoration.toAlignedRect())) {
        if (selection) {
            drawSize(painter, CaptureGeometry::selectionRect(*m_startPoint, *m_currentPoint));
        } else {
            drawHint(painter);
        }
    }
}

namespace {

// The outline's two strokes, outer first: width and colour.
const std::pair<double, QColor>& outlineStroke(int index) {
    static const std::pair<double, QColor> strokes[] = {{3, black(0.28)}, {1.25, white(0.96)}};
    return strokes[index];
}

} // namespace

void CaptureOverlayView::drawStraightEdges(QPainter& painter, const QRectF& selection,
                                           const QRectF& area) const {
    // The outline's straight parts are rectangles between the corners.
    const double r = cornerRadius;
    for (int index = 0; index < 2; ++index) {
        const auto& [width, colour] = outlineStroke(index);
        const double half = width / 2;
        const QRectF pieces[] = {
            {selection.left() + r, selection.top() - half, selection.width() - 2 * r, width},
            {selection.left() + r, selection.bottom() - half, selection.width() - 2 * r, width},
            {selection.left() - half, selection.top() + r, width, selection.height() - 2 * r},
            {selection.right() - half, selection.top() + r, width, selection.height() - 2 * r},
        };
        for (const QRectF& piece : pieces) {
            const QRectF visible = piece.intersected(area);
            if (!visible.isEmpty()) {
                painter.fillRect(visible, colour);
            }
        }
    }
}

void CaptureOverlayView::drawCorners(QPainter& painter, const QRectF& selection,
                                     const QRegion& region) const {
    // Each corner is a quarter circle between two straight parts.
    const double d = 2 * cornerRadius;
    struct Corner {
        QRectF box;
        double startAngle;
    };
    const Corner corners[] = {
        {QRectF(selection.left(), selection.top(), d, d), 90},
        {QRectF(selection.right() - d, selection.top(), d, d), 0},
        {QRectF(selection.right() - d, selection.bottom() - d, d, d), 270},
        {QRectF(selection.left(), selection.bottom() - d, d, d), 180},
    };
    for (const Corner& corner : corners) {
        if (!region.intersects(corner.box.adjusted(-3, -3, 3, 3).toAlignedRect())) {
            continue;
        }
        QPainterPath arc;
        arc.arcMoveTo(corner.box, corner.startAngle);
        arc.arcTo(corner.box, corner.startAngle, 90);
        for (int index = 0; index < 2; ++index) {
            const auto& [width, colour] = outlineStroke(index);
            painter.strokePath(arc, QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
        }
    }
}

void CaptureOverlayView::drawUndimmed(QPainter& painter, const QPainterPath& selection,
                                      const QRectF& area, const QImage& picture) const {
    if (area.isEmpty()) {
        return;
    }
    // The selection shows the screen undimmed; only its rounded corners
    // need the outline as a clip.
    const QRectF bounds = selection.boundingRect();
    const QRectF inner = bounds.adjusted(cornerRadius, cornerRadius, -cornerRadius, -cornerRadius);
    const bool nearACorner = (area.left() < inner.left() || area.right() > inner.right()) &&
                             (area.top() < inner.top() || area.bottom() > inner.bottom());
    painter.save();
    if (nearACorner) {
        painter.setClipPath(selection, Qt::IntersectClip);
    }
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (picture.isNull()) {
        painter.fillRect(area, Qt::transparent);
    } else {
        drawPicturePart(painter, picture, area);
    }
    painter.restore();
}

void CaptureOverlayView::drawHint(QPainter& painter) const {
    const QString title = QStringLiteral("拖拽选择区域");
    const QString key = QStringLiteral("esc");
    const QFont titleFont = font(12.5, QFont::Medium);
    const QFont keyFont = font(10.5, QFont::Medium);
    const QSizeF titleSize = QFontMetricsF(titleFont).size(Qt::TextSingleLine, title);
    const QSizeF keySize = QFontMetricsF(keyFont).size(Qt::TextSingleLine, key);
    const CaptureGeometry::HintLayout layout =
        CaptureGeometry::hintLayout(QRectF(QPointF(0, 0), size()), titleSize, keySize);
    const double h = height();

    QPainterPath pill;
    pill.addRoundedRect(CaptureGeometry::toWidget(layout.pill, h), 18, 18);
    painter.fillPath(pill, black(0.58));
    painter.strokePath(pill, QPen(white(0.12), 0.75));

    painter.setFont(titleFont);
    painter.setPen(white(0.92));
    painter.drawText(CaptureGeometry::toWidget(QRectF(layout.titleOrigin, titleSize), h),
                     Qt::AlignLeft | Qt::AlignTop, title);

    QPainterPath badge;
    badge.addRoundedRect(CaptureGeometry::toWidget(layout.badge, h), 6, 6);
    painter.fillPath(badge, white(0.10));

    painter.setFont(keyFont);
    painter.setPen(white(0.72));
    painter.drawText(CaptureGeometry::toWidget(QRectF(layout.keyOrigin, keySize), h),
                     Qt::AlignLeft | Qt::AlignTop, key);
}

void CaptureOverlayView::drawSize(QPainter& painter, const QRectF& selection) const {
    // Qt 6.4 cannot ask a font for tabular digits; the system sans fonts
    // of the desktop (Noto Sans, DejaVu Sans) draw their digits tabular.
    QSizeF textSize;
    const QRectF label = sizeLabelFrame(selection, &textSize);

    QPainterPath shape;
    shape.addRoundedRect(label, 8, 8);
    painter.fillPath(shape, black(0.62));

    painter.setFont(font(10.5, QFont::Medium));
    painter.setPen(white(0.88));
    const QPointF origin = CaptureGeometry::centredTextOrigin(label, textSize);
    painter.drawText(QRectF(origin, textSize), Qt::AlignLeft | Qt::AlignTop,
                     CaptureGeometry::sizeLabelText(selection));
}
