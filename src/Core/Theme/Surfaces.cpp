#include "Core/Theme/Surfaces.h"

#include "Core/Theme/AppearanceManager.h"
#include "Platform/Appearance/SystemAppearance.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPointer>
#include <QWidget>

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

class SurfaceModifier final : public BackgroundFilter {
public:
    SurfaceModifier(QWidget* widget, double radius, bool elevated)
        : BackgroundFilter(widget)
        , m_radius(radius)
        , m_elevated(elevated) {
        appearanceChanged();
    }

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

    void appearanceChanged() override {
        if (m_widget == nullptr) {
            return;
        }
        const auto shadow = Surfaces::surfaceShadow(Theme::appearance(m_widget), m_elevated);
        auto* effect = qobject_cast<QGraphicsDropShadowEffect*>(m_widget->graphicsEffect());
        if (!shadow) {
            if (effect != nullptr) {
                m_widget->setGraphicsEffect(nullptr);
            }
            return;
        }
        if (effect == nullptr) {
            effect = new QGraphicsDropShadowEffect(m_widget);
            m_widget->setGraphicsEffect(effect);
        }
        effect->setColor(shadow->color);
        effect->setBlurRadius(shadow->blurRadius);
        effect->setOffset(shadow->offset);
    }

private:
    double m_radius;
    bool m_elevated;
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
