#include "Core/Theme/Surfaces.h"

#include "Core/Theme/AppearanceManager.h"
#include "Platform/Appearance/SystemAppearance.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <cmath>
#include <tuple>

namespace {

const char* const translucentProperty = "zeltoTranslucentBackdrop";

QColor withAlpha(QColor color, double factor) {
    color.setAlphaF(static_cast<float>(color.alphaF() * factor));
    return color;
}

// Paints before the widget's own paintEvent, so its content lies on top.
class BackgroundFilter : public QObject {
public:
    explicit BackgroundFilter(QWidget* widget)
        : QObject(widget)
        , m_widget(widget) {
        widget->installEventFilter(this);
        const auto repaint = [this] {
            if (m_widget != nullptr) {
                appearanceChanged();
                m_widget->update();
            }
        };
        connect(&AppearanceManager::notifier(), &AppearanceNotifier::appearanceChanged, this,
                repaint);
        connect(&AppearanceManager::notifier(), &AppearanceNotifier::accessibilityChanged, this,
                repaint);
    }

protected:
    virtual void paint(QPainter& painter, QWidget* widget) = 0;
    virtual void appearanceChanged() {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_widget) {
            if (event->type() == QEvent::Paint) {
                QPainter painter(m_widget);
                painter.setRenderHint(QPainter::Antialiasing);
                paint(painter, m_widget);
            } else if (event->type() == QEvent::PaletteChange) {
                appearanceChanged();
            }
            handle(event);
        }
        return false;
    }

    virtual void handle(QEvent*) {}

    QPointer<QWidget> m_widget;
};

class ZEWindowBackground final : public BackgroundFilter {
public:
    using BackgroundFilter::BackgroundFilter;

protected:
    void paint(QPainter& painter, QWidget* widget) override {
        Surfaces::paintWindowBackground(painter, QRectF(widget->rect()), widget);
    }

    void handle(QEvent* event) override {
        // The blur is a property of the native window: set it for each one.
        if (event->type() == QEvent::WinIdChange && m_widget->isWindow() &&
            m_widget->property(translucentProperty).toBool() && m_widget->internalWinId() != 0) {
            AppearanceManager::systemAppearance().blurBehind(m_widget);
        }
    }
};

// Paints a card's shadow from under the card: a sibling stacked just below
// it, as large as the card plus the shadow's reach, that lets the pointer
// through.
class SurfaceShadow final : public QWidget {
public:
    explicit SurfaceShadow(QWidget* parent)
        : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    void follow(QWidget* card, const Surfaces::Shadow& shadow, double radius) {
        m_shadow = shadow;
        m_radius = radius;
        const int reach = Surfaces::shadowReach(shadow);
        const QRect area = card->geometry().adjusted(-reach, -reach, reach, reach);
        if (area != geometry()) {
            setGeometry(area);
            m_image = QImage();
        }
        m_face = QRectF(reach, reach, card->width(), card->height());
        stackUnder(card);
        setVisible(card->isVisibleTo(parentWidget()));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const qreal ratio = Theme::devicePixelScale(painter);
        if (m_image.isNull() || m_image.devicePixelRatio() != ratio ||
            m_imageShadow !=
                std::tuple(m_shadow.color.rgba(), m_shadow.blurRadius, m_shadow.offset, m_radius)) {
            m_image = Surfaces::shadowImage(size(), m_face, m_radius, m_shadow, ratio);
            m_imageShadow =
                std::tuple(m_shadow.color.rgba(), m_shadow.blurRadius, m_shadow.offset, m_radius);
        }
        painter.drawImage(QPointF(), m_image);
    }

private:
    Surfaces::Shadow m_shadow;
    double m_radius = 0.0;
    QRectF m_face;
    QImage m_image;
    std::tuple<QRgb, double, QPointF, double> m_imageShadow;
};

class SurfaceModifier final : public BackgroundFilter {
public:
    SurfaceModifier(QWidget* widget, double radius, bool elevated)
        : BackgroundFilter(widget)
        , m_radius(radius)
        , m_elevated(elevated) {
        appearanceChanged();
    }

    ~SurfaceModifier() override { delete m_shadow; }

    void setShape(double radius, bool elevated) {
        m_radius = radius;
        m_elevated = elevated;
        appearanceChanged();
        m_widget->update();
    }

protected:
    void paint(QPainter& painter, QWidget* widget) override {
        Surfaces::paintSurface(painter, QRectF(widget->rect()), m_radius, widget);
    }

    void appearanceChanged() override { syncShadow(); }

    void handle(QEvent* event) override {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
        case QEvent::ParentChange:
            syncShadow();
            break;
        default:
            break;
        }
    }

private:
    void syncShadow() {
        if (m_widget == nullptr) {
            return;
        }
        const auto shadow = Surfaces::surfaceShadow(Theme::appearance(m_widget), m_elevated);
        QWidget* parent = m_widget->parentWidget();
        if (!shadow || parent == nullptr) {
            delete m_shadow;
            return;
        }
        if (m_shadow != nullptr && m_shadow->parentWidget() != parent) {
            delete m_shadow;
        }
        if (m_shadow == nullptr) {
            m_shadow = new SurfaceShadow(parent);
        }
        m_shadow->follow(m_widget, *shadow, m_radius);
    }

    double m_radius;
    bool m_elevated;
    QPointer<SurfaceShadow> m_shadow;
};

class ControlBackground final : public BackgroundFilter {
public:
    using BackgroundFilter::BackgroundFilter;

protected:
    void paint(QPainter& painter, QWidget* widget) override {
        Surfaces::paintControlBackground(painter, QRectF(widget->rect()), widget);
    }
};

// Each modifier is installed once per widget; the widget remembers it.
template <typename Filter> Filter* installedFilter(QWidget* widget, const char* property) {
    return static_cast<Filter*>(widget->property(property).value<QObject*>());
}

template <typename Filter, typename... Arguments>
Filter* install(QWidget* widget, const char* property, Arguments... arguments) {
    auto* filter = new Filter(widget, arguments...);
    widget->setProperty(property, QVariant::fromValue(static_cast<QObject*>(filter)));
    return filter;
}

const char* const windowBackgroundProperty = "zeltoWindowBackground";
const char* const surfaceProperty = "zeltoSurface";
const char* const controlBackgroundProperty = "zeltoControlBackground";

} // namespace

namespace Surfaces {

QPainterPath roundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    const double limited = std::min(radius, std::min(rect.width(), rect.height()) / 2.0);
    path.addRoundedRect(rect, limited, limited);
    return path;
}

bool isBackdropTranslucent(const QWidget* widget) {
    const QWidget* window = widget != nullptr ? widget->window() : nullptr;
    return window != nullptr && window->property(translucentProperty).toBool() &&
           !Theme::reduceTransparency() &&
           AppearanceManager::systemAppearance().canBlurBehindWindows();
}

QColor backdropColor(const QWidget* widget) {
    const Theme::Appearance appearance = Theme::appearance(widget);
    const QColor page = Theme::color(Theme::ColorToken::page, appearance);
    if (!isBackdropTranslucent(widget)) {
        return page;
    }
    return withAlpha(page, appearance == Theme::Appearance::dark ? darkPageWash : lightPageWash);
}

void paintWindowBackground(QPainter& painter, const QRectF& rect, const QWidget* widget) {
    painter.save();
    // Replace, not blend: a translucent window starts from what the
    // compositor blurs behind it.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect, backdropColor(widget));
    painter.restore();
}

void paintWindowBackground(QPainter& painter, const QRectF& rect, const QWidget* widget,
                           double radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillPath(roundedRect(rect, radius), backdropColor(widget));
    painter.restore();
}

void paintSurface(QPainter& painter, const QRectF& rect, double radius, const QWidget* widget) {
    painter.fillPath(roundedRect(rect, radius), Theme::color(Theme::ColorToken::canvas, widget));
}

std::optional<Shadow> surfaceShadow(Theme::Appearance appearance, bool elevated) {
    if (appearance != Theme::Appearance::dark) {
        return std::nullopt;
    }
    return Shadow{QColor::fromRgbF(0, 0, 0, elevated ? 0.24f : 0.08f), elevated ? 18.0 : 5.0,
                  QPointF(0, elevated ? 10.0 : 2.0)};
}

int shadowReach(const Shadow& shadow) {
    return int(std::ceil(shadow.blurRadius +
                         std::max(std::abs(shadow.offset.x()), std::abs(shadow.offset.y())))) +
           2;
}

QImage shadowImage(QSize canvas, const QRectF& shape, double radius, const Shadow& shadow,
                   qreal ratio) {
    // A scene holding only the shape, under the effect, rendered once.
    QGraphicsScene scene(QRectF(QPointF(0, 0), QSizeF(canvas)));
    QGraphicsPathItem* item =
        scene.addPath(roundedRect(shape, radius), Qt::NoPen, QBrush(Qt::black));
    auto* effect = new QGraphicsDropShadowEffect;
    effect->setColor(shadow.color);
    effect->setBlurRadius(shadow.blurRadius);
    effect->setOffset(shadow.offset);
    item->setGraphicsEffect(effect);
    QImage image(canvas * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, scene.sceneRect(), scene.sceneRect());
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillPath(roundedRect(shape, radius), Qt::transparent);
    return image;
}

void paintControlBackground(QPainter& painter, const QRectF& rect, const QWidget* widget) {
    painter.fillPath(roundedRect(rect, controlRadius),
                     Theme::color(Theme::ColorToken::inset, widget));
}

} // namespace Surfaces

void zeWindowBackground(QWidget* widget) {
    if (widget == nullptr ||
        installedFilter<ZEWindowBackground>(widget, windowBackgroundProperty) != nullptr) {
        return;
    }
    widget->setAutoFillBackground(false);
    if (widget->isWindow() && !widget->testAttribute(Qt::WA_WState_Created) &&
        AppearanceManager::systemAppearance().canBlurBehindWindows()) {
        widget->setAttribute(Qt::WA_TranslucentBackground);
        widget->setProperty(translucentProperty, true);
    }
    install<ZEWindowBackground>(widget, windowBackgroundProperty);
}

void zeSurface(QWidget* widget, double radius, bool elevated) {
    if (widget == nullptr) {
        return;
    }
    if (auto* existing = installedFilter<SurfaceModifier>(widget, surfaceProperty)) {
        existing->setShape(radius, elevated);
        return;
    }
    install<SurfaceModifier>(widget, surfaceProperty, radius, elevated);
}

void zeControlBackground(QWidget* widget) {
    if (widget == nullptr ||
        installedFilter<ControlBackground>(widget, controlBackgroundProperty) != nullptr) {
        return;
    }
    install<ControlBackground>(widget, controlBackgroundProperty);
}
