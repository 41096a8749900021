#include "Core/Theme/Theme.h"
#include "Core/Theme/ZESelector.h"
#include "Core/Theme/ZESwitch.h"
#include "support/FakeSystemAppearance.h"
#include "support/WidgetRendering.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>

// The switch, and the keyboard-only focus ring it shares with the
// selector's options.
class TestZESwitch : public QObject {
    Q_OBJECT

private slots:
    void clickFlipsAndTheKnobSlides() {
        ScopedFakeAppearance appearance;
        ZESwitch toggle;
        toggle.show();
        QSignalSpy toggled(&toggle, &ZESwitch::toggled);
        QCOMPARE(toggle.position(), 0.0);

        QTest::mouseClick(&toggle, Qt::LeftButton);
        QVERIFY(toggle.isChecked());
        QCOMPARE(toggled.count(), 1);
        QCOMPARE(toggled.first().first().toBool(), true);
        // It slides rather than jumps.
        QVERIFY(toggle.position() < 1.0);
        QTRY_COMPARE(toggle.position(), 1.0);

        QTest::keyClick(&toggle, Qt::Key_Space);
        QVERIFY(!toggle.isChecked());
        QTRY_COMPARE(toggle.position(), 0.0);
    }

    void setFromCodeStandsAtOnce() {
        ZESwitch toggle;
        QSignalSpy toggled(&toggle, &ZESwitch::toggled);
        toggle.setChecked(true);
        QCOMPARE(toggle.position(), 1.0);
        QCOMPARE(toggled.count(), 1);
        toggle.setChecked(false);
        QCOMPARE(toggle.position(), 0.0);
    }

    void trackShowsTheState_data() {
        QTest::addColumn<bool>("on");
        QTest::newRow("off") << false;
        QTest::newRow("on") << true;
    }
    void trackShowsTheState() {
        QFETCH(bool, on);
        ZESwitch toggle;
        toggle.resize(toggle.sizeHint());
        toggle.setChecked(on);
        const QImage image = renderWidget(toggle, Qt::white);
        // Inside the track beside the knob, on the side the knob has left.
        const QPoint beside = on ? QPoint(6, ZESwitch::trackHeight / 2)
                                 : QPoint(ZESwitch::trackWidth - 6, ZESwitch::trackHeight / 2);
        const QColor track = composedOver(
            Theme::color(on ? Theme::ColorToken::accent : Theme::ColorToken::inset, &toggle),
            Qt::white);
        VERIFY_COLOR(image.pixelColor(beside), track, 4);
        // The knob is white on either side.
        const QPoint knob = on ? QPoint(ZESwitch::trackWidth - 10, ZESwitch::trackHeight / 2)
                               : QPoint(10, ZESwitch::trackHeight / 2);
        VERIFY_COLOR(image.pixelColor(knob), QColor(Qt::white), 4);
    }

    void focusRingOnlyFromTheKeyboard() {
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* toggle = new ZESwitch(&window);
        ZESelectorStyle style;
        auto* selector = new ZESelector(style, &window);
        selector->addOption(QStringLiteral("浅色"));
        selector->addOption(QStringLiteral("深色"));
        layout->addWidget(toggle);
        layout->addWidget(selector);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const auto focusBy = [](QWidget* widget, Qt::FocusReason reason) {
            widget->clearFocus();
            widget->setFocus(reason);
            QVERIFY(widget->hasFocus());
        };
        focusBy(toggle, Qt::ActiveWindowFocusReason);
        QVERIFY(!toggle->showsFocusRing());
        focusBy(toggle, Qt::MouseFocusReason);
        QVERIFY(!toggle->showsFocusRing());
        focusBy(toggle, Qt::TabFocusReason);
        QVERIFY(toggle->showsFocusRing());

        ZESelectorButton* option = selector->button(1);
        focusBy(option, Qt::ActiveWindowFocusReason);
        QVERIFY(!option->showsFocusRing());
        QVERIFY(!toggle->showsFocusRing());
        focusBy(option, Qt::TabFocusReason);
        QVERIFY(option->showsFocusRing());
        option->clearFocus();
        QVERIFY(!option->showsFocusRing());
    }
};

QTEST_MAIN(TestZESwitch)
#include "tst_zeswitch.moc"
