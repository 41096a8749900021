#pragma once

#include "Core/Theme/FocusRing.h"
#include "Core/Theme/SlidingHighlight.h"
#include "Core/Theme/SpringAnimation.h"
#include "Core/Theme/Theme.h"
#include "Core/Theme/ZEIcon.h"

#include <QAbstractButton>
#include <QList>
#include <QMargins>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <optional>

class QBoxLayout;
class ZEAnimatedIcon;

// The look of a ZESelector.
struct ZESelectorStyle {
    Qt::Orientation orientation = Qt::Horizontal;
    int spacing = 0;
    // Between the selector's edges and its options.
    QMargins padding;
    // Options share the selector's length equally (segments) instead of
    // taking the length of their content (chips); rows of a vertical
    // selector always take its whole width.
    bool equalLengths = false;
    // Each option's size across the selector's direction (height of a row
    // or segment); 0 fills the selector.
    int optionThickness = 0;
    // Between an option's edges and its content, along its length.
    int optionPadding = 10;
    // Content at the option's leading edge (rows), else centred.
    bool leadingContent = false;
    // Between an option's icon and its text.
    int contentSpacing = 10;

    // The highlight behind the selected option: a rounded rectangle of this
    // radius, or a capsule when the radius is negative.
    double highlightRadius = 7.0;
    Theme::ColorToken highlightToken = Theme::ColorToken::hover;
    // The inset control background (radius 7) under the whole selector.
    bool controlBackground = false;

    QFont font = Theme::bodyMedium();
    Theme::ColorToken selectedInk = Theme::ColorToken::ink;
    Theme::ColorToken ink = Theme::ColorToken::ink2;
    // Whether the icon takes the text's colour (else the palette's).
    bool iconFollowsInk = true;

    // Under Reduce Motion the highlight glides along a short ease-out of
    // this length; 0 keeps the tab spring whatever the setting.
    int reducedMotionMilliseconds = 140;
};

// One option of a selector: its text, an optional leading glyph (animated
// on hover) or an image.
struct ZESelectorOption {
    // From a title alone: selector->addOption(QStringLiteral("浅色")).
    ZESelectorOption(const QString& title = {})
        : text(title) {}

    QString text;
    std::optional<ZEIcon> icon;
    int iconSize = 15;
    // The frame the glyph sits in, along the option's length.
    int iconFrameWidth = 18;
    QPixmap image;
    QSize imageSize;
    // The image's scale while the option is not selected (1 = as is).
    double unselectedImageScale = 1.0;
    QString toolTip;
    // Read by screen readers; the text when empty.
    QString accessibleName;
};

// One option of a ZESelector, as a button: checked while selected.
class ZESelectorButton : public QAbstractButton {
    Q_OBJECT

public:
    ZESelectorButton(const ZESelectorOption& option, const ZESelectorStyle& style,
                     QWidget* parent = nullptr);

    const ZESelectorOption& option() const { return m_option; }
    // 0 unselected, 1 selected, in between while a selection change moves.
    double selectionAmount() const { return m_amount.value(); }
    ZEAnimatedIcon* iconWidget() const { return m_icon; }

    void setSelected(bool selected, const std::optional<HighlightMotion>& motion);
    // The colour the text is drawn in now.
    QColor inkColor() const;
    // The image's scale now.
    double imageScale() const;
    // Focus reached from the keyboard draws a ring; a click or a window
    // becoming active does not.
    bool showsFocusRing() const { return m_focus.showsRing(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The selector decides what is selected: a click never unchecks.
    void nextCheckState() override {}

private:
    QRectF contentRect() const;
    void updateIconColor();

    ZESelectorOption m_option;
    const ZESelectorStyle& m_style;
    ZEAnimatedIcon* m_icon = nullptr;
    SpringAnimation m_amount;
    FocusRing::Tracker m_focus{this};
};

// The one sliding-highlight selector of the design system: a row or column
// of options, one of them selected. The highlight lies only behind the
// selected option, and when the selection changes it glides from the old
// option to the new one. It serves the settings sidebar, the theme,
// protocol and icon segments and the history window's type filter.
//
//     auto* theme = new ZESelector(style, this);
//     theme->addOption({QStringLiteral("浅色")});
//     connect(theme, &ZESelector::selected, store, ...);     // a click on another option
//     theme->setCurrentIndex(index);                         // the model changed: glide there
//
// A click on an option that is not selected selects it (gliding) and then
// emits selected(); a click on the selected one does nothing. Setting the
// index from code emits nothing.
class ZESelector : public QWidget {
    Q_OBJECT

public:
    explicit ZESelector(const ZESelectorStyle& style, QWidget* parent = nullptr);

    const ZESelectorStyle& selectorStyle() const { return m_style; }
    int addOption(const ZESelectorOption& option);
    int count() const { return int(m_buttons.size()); }
    ZESelectorButton* button(int index) const;

    // -1 while nothing is selected (the highlight shows nowhere).
    int currentIndex() const { return m_current; }
    // Glides there, unless animated is false; an index out of range
    // selects nothing.
    void setCurrentIndex(int index, bool animated = true);

    // Where the highlight is drawn now, in the selector's coordinates
    // (empty while nothing is selected).
    QRectF highlightRect() const;
    const SlidingHighlight& highlight() const { return m_highlight; }

signals:
    // The user chose another option (already selected when this arrives).
    void selected(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF optionRect(int index) const;
    HighlightMotion motion() const;

    ZESelectorStyle m_style;
    QBoxLayout* m_layout;
    QList<ZESelectorButton*> m_buttons;
    int m_current = -1;
    SlidingHighlight m_highlight;
};
