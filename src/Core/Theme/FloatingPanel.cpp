#include "Core/Theme/FloatingPanel.h"

#include "Core/Theme/AppearanceManager.h"
#include "Core/Theme/Surfaces.h"
#include "Platform/Appearance/SystemAppearance.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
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

QRectF FloatingPanel::faceRect() const {
    return QRectF(m_window->rect().marginsRemoved(margins()));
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
    current->setColor(QColor::fromRgbF(0, 0, 0, float(shadowAlpha)));
    current->setBlurRadius(shadowBlur);
    current->setOffset(0, shadowOffsetY);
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
