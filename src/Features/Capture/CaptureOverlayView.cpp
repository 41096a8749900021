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
    const auto inside = [this](const std::optional<QPointF>& start,
                               const std::optional<QPointF>& current) {
        const std::optional<QRectF> selection = widgetSelection(start, current);
        return selection ? QRegion(outward(*selection)) : QRegion();
    };
    return (decorations(startBefore, currentBefore) | decorations(m_startPoint, m_currentPoint) |
            inside(startBefore, currentBefore).xored(inside(m_startPoint, m_currentPoint))) &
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
    drawOverlay(painter, false, 1);
    return layer;
}

void CaptureOverlayView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // The painter is clipped to the region; each of its rectangles is
    // filled by one copy of the picture (or the dimming) and drawn over.
    const bool still = !m_frozenScreen.isNull();
    const bool faded = m_fadeProgress < 1;
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& part : event->region()) {
        if (!still) {
            painter.fillRect(part, Qt::transparent);
        } else {
            drawPicturePart(painter, faded ? m_frozenScreen : m_dimmedScreen, part);
        }
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    drawOverlay(painter, still && !faded, m_fadeProgress);
}

void CaptureOverlayView::drawOverlay(QPainter& painter, bool overDimmedPicture,
                                     double opacity) const {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The fade-in works on what is drawn over the screen, so that it looks
    // the same with and without a compositor.
    painter.setOpacity(opacity);
    if (!overDimmedPicture) {
        painter.fillRect(rect(), black(0.32));
    }
    const std::optional<QRectF> selection = widgetSelection(m_startPoint, m_currentPoint);
    if (!selection) {
        drawHint(painter);
        return;
    }
    QPainterPath path;
    path.addRoundedRect(*selection, 5, 5);

    // The selection shows the screen undimmed: the picture, or nothing at
    // all where the screen shows through.
    painter.save();
    painter.setOpacity(1);
    painter.setClipPath(path, Qt::IntersectClip);
    if (!m_frozenScreen.isNull()) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        drawPicturePart(painter, m_frozenScreen, *selection);
    } else {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(*selection, Qt::transparent);
    }
    painter.restore();

    painter.strokePath(path, QPen(black(0.28), 3));
    painter.strokePath(path, QPen(white(0.96), 1.25));
    drawSize(painter, CaptureGeometry::selectionRect(*m_startPoint, *m_currentPoint));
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
