#include "Core/Theme/FloatingPanel.h"

#include "Core/Theme/AppearanceManager.h"
#include "Core/Theme/Surfaces.h"
#include "Platform/Appearance/SystemAppearance.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QRegion>
#include <QWidget>

FloatingPanel::FloatingPanel(QWidget* window, double radius, bool castsShadow)
    : QObject(window)
    , m_window(window)
    , m_radius(radius)
    , m_translucent(isTranslucent())
    , m_castsShadow(castsShadow) {
    if (m_translucent) {
        m_window->setAttribute(Qt::WA_TranslucentBackground);
    }
    m_window->installEventFilter(this);
    updateShape();
}

bool FloatingPanel::isTranslucent() {
    return AppearanceManager::systemAppearance().hasCompositor();
}

void FloatingPanel::setRadius(double radius) {
    if (radius == m_radius) {
        return;
    }
    m_radius = radius;
    updateShape();
}

void FloatingPanel::setCastsShadow(bool castsShadow) {
    if (castsShadow == m_castsShadow) {
        return;
    }
    const bool showed = showsShadow();
    m_castsShadow = castsShadow;
    if (showsShadow() != showed) {
        updateShape();
        emit faceChanged();
    }
}

QMargins FloatingPanel::margins() const {
    const int margin = showsShadow() ? shadowMargin : 0;
    return {margin, margin, margin, margin};
}

void FloatingPanel::setFaceInsets(const QMargins& insets) {
    if (insets == m_faceInsets) {
        return;
    }
    m_faceInsets = insets;
    updateShape();
    emit faceChanged();
}

QRectF FloatingPanel::faceRect() const {
    return QRectF(m_window->rect().marginsRemoved(margins()).marginsRemoved(m_faceInsets));
}

QSize FloatingPanel::windowSize(const QSize& faceSize) const {
    const QMargins room = margins();
    return faceSize.grownBy(room);
}

void FloatingPanel::applyShadow(QWidget* face) {
    auto* current = qobject_cast<QGraphicsDropShadowEffect*>(face->graphicsEffect());
    if (!showsShadow()) {
        if (current != nullptr) {
            face->setGraphicsEffect(nullptr);
        }
        return;
    }
    if (current == nullptr) {
        current = new QGraphicsDropShadowEffect(face);
        face->setGraphicsEffect(current);
    }
    configure(current);
}

void FloatingPanel::paintShadow(QPainter& painter) {
    if (!showsShadow()) {
        return;
    }
    const QRectF face = faceRect();
    const qreal ratio = Theme::devicePixelScale(painter);
    if (m_shadow.isNull() || m_shadowFace != face || m_shadowRadius != m_radius ||
        m_shadow.devicePixelRatio() != ratio || m_shadow.size() != m_window->size() * ratio) {
        // The effect the other faces use, drawn once into a picture.
        m_shadow =
            Surfaces::shadowImage(m_window->size(), face, m_radius,
                                  Surfaces::Shadow{QColor::fromRgbF(0, 0, 0, float(shadowAlpha)),
                                                   shadowBlur, QPointF(0, shadowOffsetY)},
                                  ratio);
        m_shadowFace = face;
        m_shadowRadius = m_radius;
    }
    painter.drawImage(QPointF(), m_shadow);
}

void FloatingPanel::configure(QGraphicsDropShadowEffect* effect) {
    effect->setColor(QColor::fromRgbF(0, 0, 0, float(shadowAlpha)));
    effect->setBlurRadius(shadowBlur);
    effect->setOffset(0, shadowOffsetY);
}

bool FloatingPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Resize) {
        updateShape();
        emit faceChanged();
    }
    return QObject::eventFilter(watched, event);
}

void FloatingPanel::updateShape() {
    if (m_translucent) {
        return;
    }
    // An aliased cut: a window shape has no partial pixels.
    const QPolygon outline =
        Surfaces::roundedRect(faceRect(), m_radius).toFillPolygon().toPolygon();
    m_window->setMask(QRegion(outline));
}
