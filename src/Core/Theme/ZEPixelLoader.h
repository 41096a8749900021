#pragma once

#include "Core/Theme/Theme.h"

#include <QVariantAnimation>
#include <QWidget>

#include <variant>

// The small indeterminate activity indicator: eight spokes turning around
// a 12 x 12 square, tinted (a token follows the appearance). It turns only
// while visible.
//
//     auto* loader = new ZEPixelLoader(Theme::ColorToken::accentInk, this);
class ZEPixelLoader : public QWidget {
    Q_OBJECT

public:
    static constexpr int side = 12;
    static constexpr int spokes = 8;
    static constexpr int revolutionMilliseconds = 800;

    explicit ZEPixelLoader(Theme::ColorToken tint, QWidget* parent = nullptr);
    explicit ZEPixelLoader(const QColor& tint, QWidget* parent = nullptr);

    QColor tint() const;
    bool isSpinning() const;
    // The spoke drawn brightest, 0 to spokes - 1.
    int phase() const { return m_phase; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setUp();

    std::variant<Theme::ColorToken, QColor> m_tint;
    QVariantAnimation m_turn;
    int m_phase = 0;
};
