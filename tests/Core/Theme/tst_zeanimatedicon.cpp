#include "Core/Theme/AppearanceManager.h"
#include "Core/Theme/ZEAnimatedIcon.h"
#include "support/FakeSystemAppearance.h"
#include "support/WidgetRendering.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

Q_DECLARE_METATYPE(ZEIcon)

namespace {

void enter(QWidget& widget) {
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&widget, &event);
}

void leave(QWidget& widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&widget, &event);
}

} // namespace

class TestZEAnimatedIcon : public QObject {
    Q_OBJECT

private slots:
    void hoverPlaysTheGlyphsMotion_data() {
        QTest::addColumn<ZEIcon>("icon");
        QTest::newRow("refresh turns") << ZEIcon::refresh;
        QTest::newRow("arrowUp rises") << ZEIcon::arrowUp;
        QTest::newRow("history shifts") << ZEIcon::history;
        QTest::newRow("search, default motion") << ZEIcon::search;
    }

    void hoverPlaysTheGlyphsMotion() {
        QFETCH(ZEIcon, icon);
        ScopedFakeAppearance fake;
        ZEAnimatedIcon widget(icon, 16, true);
        QCOMPARE(widget.size(), QSize(16, 16));
        const QImage rest = renderWidget(widget);

        enter(widget);
        QVERIFY(widget.motion().isHovered());
        QTRY_COMPARE_WITH_TIMEOUT(widget.motion().amount(), 1.0, 10000);
        QCOMPARE(widget.motion().current(), ZEIcons::hoverMotion(icon));
        QVERIFY(renderWidget(widget) != rest);

        leave(widget);
        QTRY_COMPARE_WITH_TIMEOUT(widget.motion().amount(), 0.0, 10000);
        QCOMPARE(widget.motion().current(), (ZEIconHoverMotion{1, 0, 0, 0}));
        QCOMPARE(renderWidget(widget), rest);
    }

    void iconThatDoesNotAnimateNeverMoves() {
        ScopedFakeAppearance fake;
        ZEAnimatedIcon widget(ZEIcon::settings, 16, false);
        const QImage rest = renderWidget(widget);
        enter(widget);
        QTest::qWait(50);
        QVERIFY(!widget.motion().isHovered());
        QCOMPARE(widget.motion().amount(), 0.0);
        QCOMPARE(renderWidget(widget), rest);
        leave(widget);
        QCOMPARE(widget.motion().amount(), 0.0);
    }

    void reduceMotionKeepsTheIconAtRest() {
        ScopedFakeAppearance fake;
        fake->setReduceMotion(true);
        ZEAnimatedIcon widget(ZEIcon::sparkles, 16, true);
        const QImage rest = renderWidget(widget);
        enter(widget);
        QTest::qWait(50);
        QCOMPARE(widget.motion().amount(), 0.0);
        QCOMPARE(renderWidget(widget), rest);

        // Turning it off while the pointer rests there starts the motion;
        // turning it on again puts the icon back at rest.
        fake->setReduceMotion(false);
        QTRY_COMPARE_WITH_TIMEOUT(widget.motion().amount(), 1.0, 10000);
        fake->setReduceMotion(true);
        QTRY_COMPARE_WITH_TIMEOUT(widget.motion().amount(), 0.0, 10000);
        QCOMPARE(renderWidget(widget), rest);
    }

    void tintFollowsTokenAndAppearance() {
        ScopedFakeAppearance fake;
        ZEAnimatedIcon widget(ZEIcon::check, 16, false);
        // Without a tint it draws in the palette's text colour (ink).
        QCOMPARE(widget.effectiveColor(), Theme::lightValue(Theme::ColorToken::ink));
        widget.setColorToken(Theme::ColorToken::accentInk);
        QCOMPARE(widget.effectiveColor(), Theme::lightValue(Theme::ColorToken::accentInk));
        AppearanceManager::apply(AppAppearanceMode::dark);
        QCOMPARE(widget.effectiveColor(), Theme::darkValue(Theme::ColorToken::accentInk));
        widget.setColor(Qt::red);
        QCOMPARE(widget.effectiveColor(), QColor(Qt::red));
        widget.clearColor();
        // The application palette reaches the widget with the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(widget.effectiveColor(), Theme::darkValue(Theme::ColorToken::ink),
                                  10000);
    }

    void screenReadersSkipTheIcon() {
        QWidget row;
        auto* icon = new ZEAnimatedIcon(ZEIcon::check, 16, true, &row);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(icon);
        QVERIFY(accessible);
        QVERIFY(accessible->state().invisible);
        // A plain widget beside it stays visible to them.
        QAccessibleInterface* parent = QAccessible::queryAccessibleInterface(&row);
        QVERIFY(parent);
        QVERIFY(!parent->state().invisible);
    }
};

QTEST_MAIN(TestZEAnimatedIcon)
#include "tst_zeanimatedicon.moc"
