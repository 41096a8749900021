#pragma once

#include "Core/Theme/SpringAnimation.h"
#include "Core/Theme/Theme.h"
#include "Core/Theme/ZEAnimatedIcon.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class ZEPixelLoader;

// The pieces of a question composer, shared by the panels that take a
// question: a single-line field, the rounded bar around it and the round
// send button. Each panel gives them its own look.
//
//     auto* bar = new ComposerBar(look, this);
//     auto* send = new ComposerSendButton(sendLook, QStringLiteral("发送"), bar);
//     bar->row()->addWidget(send);

// A line edit whose caret (and selection) takes a tint of its own instead
// of the text colour.
class ComposerField : public QLineEdit {
public:
    explicit ComposerField(QWidget* parent = nullptr);

    // nullopt draws the platform's caret in the text colour.
    void setCaretTint(const std::optional<Theme::Tint>& tint);
    const std::optional<Theme::Tint>& caretTint() const { return m_caretTint; }
    // Whether the tinted caret is drawn now (focused, no selection, blink on).
    bool showsTintedCaret() const;
    // Where the caret stands, in the field's coordinates.
    QRectF caretRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restartBlink();
    void applyTint();

    std::optional<Theme::Tint> m_caretTint;
    QTimer m_blink;
    bool m_blinkOn = true;
    int m_caretWidth = 1;
};

struct ComposerLook {
    int height = 42;
    double radius = 12;
    int leadingPadding = 14;
    int trailingPadding = 5;
    int spacing = 7;
    // Laid under the fill at full strength, where a frosted material would
    // be.
    std::optional<Theme::Tint> material;
    Theme::Tint fill = Theme::ColorToken::inset;
    double idleFill = 0.78;
    double focusedFill = 0.96;
    // A 1 px outline of the bar.
    Theme::Tint stroke = Theme::ColorToken::accent;
    double idleStroke = 0.0;
    double focusedStroke = 0.42;
    // The field's text, and its caret and selection (nullopt: the platform's).
    std::optional<Theme::Tint> text;
    std::optional<Theme::Tint> caret;
};

// The rounded bar around a composer field: its fill strengthens and its
// outline appears while the field has the focus, animated with the press
// spring. The field stretches; put other pieces before or after it in
// row().
class ComposerBar : public QWidget {
public:
    ComposerBar(const ComposerLook& look, QWidget* parent = nullptr);

    const ComposerLook& look() const { return m_look; }
    ComposerField* field() const { return m_field; }
    QHBoxLayout* row() const { return m_row; }
    bool isFocused() const { return m_focused; }
    // 0 idle, 1 focused.
    double focusAmount() const { return m_focus.value(); }
    // The fill's and the outline's strength at the current focus amount.
    double fillOpacity() const;
    double strokeOpacity() const;

    std::function<void(bool focused)> onFocusChange;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTextColor();

    ComposerLook m_look;
    ComposerField* m_field = nullptr;
    QHBoxLayout* m_row = nullptr;
    bool m_focused = false;
    SpringAnimation m_focus;
};

struct SendButtonLook {
    int side = 32;
    Theme::Tint fill = Theme::ColorToken::accent;
    double enabledFill = 1.0;
    double disabledFill = 0.34;
    Theme::Tint label = Theme::ColorToken::accentForeground;
    double enabledLabel = 1.0;
    double disabledLabel = 1.0;
    Theme::Tint loader = Theme::ColorToken::accentForeground;
};

// The round send button: an arrow on a filled circle (fainter while nothing
// can be sent), or a loader while an answer streams; it shrinks to 90 %
// while pressed, animated with the press spring.
class ComposerSendButton : public QAbstractButton {
public:
    static constexpr int glyphSize = 14;
    static constexpr double pressedScale = 0.9;

    ComposerSendButton(const SendButtonLook& look, const QString& accessibleName,
                       QWidget* parent = nullptr);

    const SendButtonLook& look() const { return m_look; }
    // The style's own flag (whether something can be sent); it also
    // disables the button.
    void setStyleEnabled(bool enabled);
    bool isStyleEnabled() const { return m_styleEnabled; }
    double backgroundOpacity() const;
    double labelOpacity() const;
    void setLoading(bool loading);
    bool isLoading() const;
    ZEPixelLoader* loader() const { return m_loader; }
    double pressScale() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    SendButtonLook m_look;
    bool m_styleEnabled = false;
    ZEIconMotion m_motion;
    SpringAnimation m_press;
    ZEPixelLoader* m_loader = nullptr;
};
