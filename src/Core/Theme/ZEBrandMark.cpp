#include "Core/Theme/ZEBrandMark.h"

#include "Core/Theme/AppIconManager.h"
#include "Core/Theme/Theme.h"

#include <QPainter>

ZEBrandMark::ZEBrandMark(int size, QWidget* parent)
    : ZEBrandMark(size, AppIconManager::shared(), parent) {
}

ZEBrandMark::ZEBrandMark(int size, AppIconManager& manager, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_manager(&manager) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&manager, &AppIconManager::imageChanged, this, qOverload<>(&QWidget::update));
}

QSize ZEBrandMark::sizeHint() const {
    return {m_size, m_size};
}

void ZEBrandMark::paintEvent(QPaintEvent*) {
    if (m_manager == nullptr) {
        return;
    }
    const QIcon image = m_manager->image();
    if (image.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const qreal ratio = Theme::devicePixelScale(painter);
    const QPixmap pixmap = image.pixmap(QSize(m_size, m_size), ratio);
    if (pixmap.isNull()) {
        return;
    }
    // Aspect fit, centred.
    QSizeF shown = pixmap.deviceIndependentSize();
    shown.scale(QSizeF(m_size, m_size), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - shown.width()) / 2.0, (height() - shown.height()) / 2.0),
                        shown);
    painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
}
