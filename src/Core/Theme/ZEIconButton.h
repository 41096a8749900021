#pragma once

#include "Core/Theme/FocusRing.h"
#include "Core/Theme/ZEAnimatedIcon.h"

#include <QAbstractButton>

// A small square icon button: 28 x 28, the glyph in ink2 (ink while
// pressed) on the hover colour only while pressed, corners of radius 7.
// The pressed look switches at once; the glyph plays its own hover motion
// (unless Reduce Motion is on) while the button is enabled. Like ZEButton,
// a disabled one is drawn at Theme::disabledOpacity, and focus reached
// from the keyboard draws an accent ring.
//
//     auto* close = new ZEIconButton(ZEIcon::close, this);
//     close->setToolTip(QStringLiteral("关闭"));
class ZEIconButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int side = 28;
    static constexpr double cornerRadius = 7.0;

    explicit ZEIconButton(ZEIcon icon, QWidget* parent = nullptr, int iconSize = 14,
                          bool animatesOnHover = true);

    ZEIcon icon() const { return m_motion.icon(); }
    int iconSize() const { return m_iconSize; }
    const ZEIconMotion& motion() const { return m_motion; }
    // A button that shows something else in the glyph's place (a loader)
    // hides the glyph while keeping its size and press look.
    bool isGlyphVisible() const { return m_glyphVisible; }
    void setGlyphVisible(bool visible);

    QSize sizeHint() const override;

    bool showsFocusRing() const { return m_focus.showsRing(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int m_iconSize;
    ZEIconMotion m_motion;
    bool m_glyphVisible = true;
    FocusRing::Tracker m_focus{this};
};
