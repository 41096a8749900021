#pragma once

#include "Core/Theme/FocusRing.h"
#include "Core/Theme/SpringAnimation.h"
#include "Core/Theme/Theme.h"
#include "Core/Theme/ZEIcon.h"

#include <QAbstractButton>

#include <optional>

class ZEPixelLoader;

// The look of a text button: a kind and a size.
struct ZEButtonStyle {
    enum class Kind {
        primary,   // accentForeground on accent
        secondary, // ink on inset
        ghost,     // ink, no fill
        danger,    // red on red at 15 %
    };

    Kind kind = Kind::secondary;
    // Compact: caption at medium weight, 26 px high, 9 px side padding;
    // regular: bodyMedium, 32 px high, 12 px side padding.
    bool compact = false;

    int height() const;
    int horizontalPadding() const;
    QFont font() const;
    Theme::ColorToken labelToken() const;
    // The fill at full strength; nullopt for ghost buttons.
    std::optional<QColor> background(Theme::Appearance appearance) const;

    friend bool operator==(const ZEButtonStyle&, const ZEButtonStyle&) = default;
};

// A text button (optionally with a leading glyph) drawn in a ZEButtonStyle:
// as wide as its label plus the padding, a fixed height, corners of radius
// 7. While pressed its fill fades to 72 % and the whole button shrinks to
// 97 %, animated with Theme::Motion::press. It has no hover look; a
// disabled button is drawn whole at Theme::disabledOpacity. Focus reached
// from the keyboard draws an accent ring along its outline.
// While loading, a loader in the label's colour turns in the glyph's place.
//
//     auto* copy = new ZEButton(QStringLiteral("复制"), {ZEButtonStyle::Kind::primary}, this);
//     copy->setIcon(ZEIcon::copy);
//     connect(copy, &QAbstractButton::clicked, ...);
class ZEButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr double pressedFillOpacity = 0.72;
    static constexpr double pressedScale = 0.97;
    static constexpr double cornerRadius = 7.0;

    explicit ZEButton(const QString& text, ZEButtonStyle style = {}, QWidget* parent = nullptr);

    ZEButtonStyle buttonStyle() const { return m_style; }
    void setButtonStyle(ZEButtonStyle style);
    void setIcon(std::optional<ZEIcon> icon);
    std::optional<ZEIcon> zeIcon() const { return m_icon; }
    // Shows the loader instead of the glyph (with or without one set).
    void setLoading(bool loading);
    bool isLoading() const;
    ZEPixelLoader* loader() const { return m_loader; }

    // How far the pressed look has progressed (0 released, 1 pressed).
    double pressAmount() const { return m_press.value(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    bool showsFocusRing() const { return m_focus.showsRing(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

    void resizeEvent(QResizeEvent* event) override;

private:
    void syncPressed();
    bool hasLeadingSlot() const { return m_icon || isLoading(); }
    // Where the glyph (or the loader) sits, in the button's coordinates.
    QRectF leadingSlot() const;
    void placeLoader();

    ZEButtonStyle m_style;
    std::optional<ZEIcon> m_icon;
    SpringAnimation m_press;
    ZEPixelLoader* m_loader = nullptr;
    FocusRing::Tracker m_focus{this};
};
