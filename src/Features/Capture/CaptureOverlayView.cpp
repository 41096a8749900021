#include "Features/Capture/CaptureOverlayView.h"

#include "Features/Capture/CaptureGeometry.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

QColor black(double alpha) {
    return QColor::fromRgbF(0, 0, 0, float(alpha));
}

QColor white(double alpha) {
    return QColor::fromRgbF(1, 1, 1, float(alpha));
}

} // namespace

CaptureOverlayView::CaptureOverlayView(QWidget* parent)
    : QWidget(parent) {
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground);
}

void CaptureOverlayView::setFrozenScreen(QImage image) {
    m_frozenScreen = std::move(image);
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

void CaptureOverlayView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_startPoint = upPoint(event);
    m_currentPoint = m_startPoint;
    update();
}

void CaptureOverlayView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Past the screen's edge the points are used as they are.
    m_currentPoint = upPoint(event);
    update();
}

void CaptureOverlayView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_currentPoint = upPoint(event);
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
    m_startPoint.reset();
    m_currentPoint.reset();
    update();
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

QImage CaptureOverlayView::renderOverlay() const {
    const double ratio = devicePixelRatioF();
    QImage layer(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    drawOverlay(painter);
    return layer;
}

void CaptureOverlayView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (m_frozenScreen.isNull()) {
        painter.fillRect(rect(), Qt::transparent);
    } else {
        painter.drawImage(rect(), m_frozenScreen);
    }
    // The fade-in works on what is drawn over the screen, so that it looks
    // the same with and without a compositor.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(m_fadeProgress);
    painter.drawImage(QPointF(0, 0), renderOverlay());
}

void CaptureOverlayView::drawOverlay(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(rect(), black(0.32));
    if (!m_startPoint || !m_currentPoint) {
        drawHint(painter);
        return;
    }
    const QRectF selection = CaptureGeometry::selectionRect(*m_startPoint, *m_currentPoint);
    QPainterPath path;
    path.addRoundedRect(CaptureGeometry::toWidget(selection, height()), 5, 5);

    // Punch the selection out of the dimming: the screen shows undimmed.
    painter.save();
    painter.setClipPath(path);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(CaptureGeometry::toWidget(selection, height()), Qt::transparent);
    painter.restore();

    painter.strokePath(path, QPen(black(0.28), 3));
    painter.strokePath(path, QPen(white(0.96), 1.25));
    drawSize(painter, selection);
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
    const QString text = CaptureGeometry::sizeLabelText(selection);
    // Qt 6.4 cannot ask a font for tabular digits; the system sans fonts
    // of the desktop (Noto Sans, DejaVu Sans) draw their digits tabular.
    const QFont labelFont = font(10.5, QFont::Medium);
    const QSizeF textSize = QFontMetricsF(labelFont).size(Qt::TextSingleLine, text);
    const QRectF label =
        CaptureGeometry::sizeLabelFrame(selection, QRectF(QPointF(0, 0), size()), textSize);
    const double h = height();

    QPainterPath shape;
    shape.addRoundedRect(CaptureGeometry::toWidget(label, h), 8, 8);
    painter.fillPath(shape, black(0.62));

    painter.setFont(labelFont);
    painter.setPen(white(0.88));
    const QPointF origin = CaptureGeometry::centredTextOrigin(label, textSize);
    painter.drawText(CaptureGeometry::toWidget(QRectF(origin, textSize), h),
                     Qt::AlignLeft | Qt::AlignTop, text);
}
