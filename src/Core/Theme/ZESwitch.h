#pragma once

#include "Core/Theme/FocusRing.h"
#include "Core/Theme/SpringAnimation.h"

#include <QAbstractButton>

// An on/off switch: a capsule track (accent when on, inset when off) with a
// round knob that slides across on the press spring. Space or a click
// flips it; toggled(bool) reports the new state.
class ZESwitch : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int trackWidth = 36;
    static constexpr int trackHeight = 20;
    static constexpr int knobInset = 2;

    explicit ZESwitch(QWidget* parent = nullptr);

    // 0 off, 1 on, in between while the knob moves.
    double position() const { return m_position.value(); }
    // Focus reached from the keyboard draws a ring; a click does not.
    bool showsFocusRing() const { return m_focus.showsRing(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    SpringAnimation m_position;
    FocusRing::Tracker m_focus{this};
};
