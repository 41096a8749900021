#pragma once

#include "Core/Theme/SpringAnimation.h"
#include "Core/Theme/Theme.h"
#include "Core/Theme/ZEIcon.h"

#include <QObject>
#include <QWidget>

#include <optional>
#include <variant>

class QPainter;

// The hover motion of one glyph: a spring of its own moves it towards its
// ZEIconHoverMotion while hovered and back to rest afterwards; under Reduce
// Motion it stays at rest (returning there with a short ease-out). Shared
// by ZEAnimatedIcon and ZEIconButton (which plays it while the pointer is
// anywhere over the button).
class ZEIconMotion : public QObject {
    Q_OBJECT

public:
    static constexpr Theme::Spring spring{0.3, 0.67, 0.0};
    static constexpr int reducedMotionMilliseconds = 120;

    ZEIconMotion(ZEIcon icon, bool animatesOnHover, QObject* parent = nullptr);

    ZEIcon icon() const { return m_icon; }
    bool animatesOnHover() const { return m_animatesOnHover; }
    bool isHovered() const { return m_hovered; }
    // Ignored when the motion does not animate on hover.
    void setHovered(bool hovered);

    // 0 at rest, 1 at the full motion (beyond 1 while the spring overshoots).
    double amount() const { return m_amount.value(); }
    // True while moving or away from rest.
    bool isAnimating() const;
    // The current motion, interpolated by amount().
    ZEIconHoverMotion current() const;

    // Draws the glyph fitted into the square, moved by the current motion.
    void paint(QPainter& painter, const QRectF& square, const QColor& color) const;

signals:
    void changed();

private:
    void retarget();

    ZEIcon m_icon;
    bool m_animatesOnHover;
    bool m_hovered = false;
    SpringAnimation m_amount;
};

// A glyph drawn as a template in a size x size square, tinted with the
// widget's foreground colour (palette WindowText, which the application
// palette sets to ink) unless a token or colour is given. When it animates
// on hover it plays its glyph's motion while the pointer is over the
// square (the whole square, not only the glyph's ink). It takes no focus.
//
//     auto* icon = new ZEAnimatedIcon(ZEIcon::copy, 14, true, this);
//     icon->setColorToken(Theme::ColorToken::ink2);
class ZEAnimatedIcon : public QWidget {
    Q_OBJECT

public:
    ZEAnimatedIcon(ZEIcon icon, int size, bool animatesOnHover, QWidget* parent = nullptr);

    ZEIcon icon() const { return m_motion.icon(); }
    int iconSize() const { return m_size; }
    const ZEIconMotion& motion() const { return m_motion; }

    void setColorToken(Theme::ColorToken token);
    void setColor(const QColor& color);
    // Back to the palette's foreground colour.
    void clearColor();
    QColor effectiveColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int m_size;
    ZEIconMotion m_motion;
    std::variant<std::monostate, Theme::ColorToken, QColor> m_color;
};
