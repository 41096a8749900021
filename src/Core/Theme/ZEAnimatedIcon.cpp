#include "Core/Theme/ZEAnimatedIcon.h"

#include "Core/Theme/AppearanceManager.h"

#include <QAccessibleWidget>
#include <QPainter>

namespace {

// The icon only decorates what stands beside it: screen readers skip it.
class DecorativeIconAccessible : public QAccessibleWidget {
public:
    explicit DecorativeIconAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Graphic) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
};

QAccessibleInterface* decorativeIconFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("ZEAnimatedIcon") && object && object->isWidgetType()) {
        return new DecorativeIconAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

} // namespace

ZEIconMotion::ZEIconMotion(ZEIcon icon, bool animatesOnHover, QObject* parent)
    : QObject(parent)
    , m_icon(icon)
    , m_animatesOnHover(animatesOnHover) {
    connect(&m_amount, &SpringAnimation::valueChanged, this, &ZEIconMotion::changed);
    connect(&AppearanceManager::notifier(), &AppearanceNotifier::accessibilityChanged, this,
            &ZEIconMotion::retarget);
}

void ZEIconMotion::setHovered(bool hovered) {
    if (!m_animatesOnHover || hovered == m_hovered) {
        return;
    }
    m_hovered = hovered;
    retarget();
}

bool ZEIconMotion::isAnimating() const {
    return m_amount.isRunning() || m_amount.value() != 0.0;
}

void ZEIconMotion::retarget() {
    const bool reduced = Theme::reduceMotion();
    const double target = m_hovered && !reduced ? 1.0 : 0.0;
    if (reduced) {
        m_amount.animateTo(target, Theme::Motion::easeOut(), reducedMotionMilliseconds);
    } else {
        m_amount.animateTo(target, spring);
    }
}

ZEIconHoverMotion ZEIconMotion::current() const {
    const ZEIconHoverMotion full = ZEIcons::hoverMotion(m_icon);
    const double a = m_amount.value();
    return {1.0 + (full.scale - 1.0) * a, full.rotation * a, full.x * a, full.y * a};
}

void ZEIconMotion::paint(QPainter& painter, const QRectF& square, const QColor& color) const {
    const int side = qRound(std::min(square.width(), square.height()));
    const QRectF target(square.center().x() - side / 2.0, square.center().y() - side / 2.0, side,
                        side);
    if (!isAnimating()) {
        painter.drawPixmap(target.topLeft(),
                           ZEIcons::pixmap(m_icon, side, color, Theme::devicePixelScale(painter)));
        return;
    }
    const ZEIconHoverMotion motion = current();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(target.center() + QPointF(motion.x, motion.y));
    painter.rotate(motion.rotation);
    painter.scale(motion.scale, motion.scale);
    painter.translate(-target.center());
    ZEIcons::paint(painter, m_icon, target, color);
    painter.restore();
}

ZEAnimatedIcon::ZEAnimatedIcon(ZEIcon icon, int size, bool animatesOnHover, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_motion(icon, animatesOnHover) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(decorativeIconFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFixedSize(size, size);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&m_motion, &ZEIconMotion::changed, this, qOverload<>(&QWidget::update));
}

void ZEAnimatedIcon::setColorToken(Theme::ColorToken token) {
    m_color = token;
    update();
}

void ZEAnimatedIcon::setColor(const QColor& color) {
    m_color = color;
    update();
}

void ZEAnimatedIcon::clearColor() {
    m_color = std::monostate{};
    update();
}

QColor ZEAnimatedIcon::effectiveColor() const {
    if (const auto* token = std::get_if<Theme::ColorToken>(&m_color)) {
        return Theme::color(*token, this);
    }
    if (const auto* color = std::get_if<QColor>(&m_color)) {
        return *color;
    }
    return palette().color(QPalette::Active, foregroundRole());
}

QSize ZEAnimatedIcon::sizeHint() const {
    return {m_size, m_size};
}

void ZEAnimatedIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    m_motion.paint(painter, QRectF(rect()), effectiveColor());
}

void ZEAnimatedIcon::enterEvent(QEnterEvent*) {
    m_motion.setHovered(true);
}

void ZEAnimatedIcon::leaveEvent(QEvent*) {
    m_motion.setHovered(false);
}
