#include "Core/Theme/AppearanceManager.h"
#include "support/FakeSystemAppearance.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using Theme::Appearance;
using Theme::ColorToken;

class TestAppearanceManager : public QObject {
    Q_OBJECT

private slots:
    void systemModeFollowsTheDesktop() {
        ScopedFakeAppearance fake;
        QSignalSpy changes(&AppearanceManager::notifier(), &AppearanceNotifier::appearanceChanged);
        QCOMPARE(AppearanceManager::effectiveAppearance(), Appearance::light);

        fake->setColorScheme(SystemColorScheme::dark);
        QCOMPARE(AppearanceManager::effectiveAppearance(), Appearance::dark);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(QApplication::palette().color(QPalette::Window),
                 Theme::darkValue(ColorToken::page));

        // A forced mode ignores the desktop.
        AppearanceManager::apply(AppAppearanceMode::light);
        QCOMPARE(AppearanceManager::appliedMode(), AppAppearanceMode::light);
        changes.clear();
        fake->setColorScheme(SystemColorScheme::dark);
        fake->setColorScheme(SystemColorScheme::noPreference);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(AppearanceManager::effectiveAppearance(), Appearance::light);

        // Back to system after dark: the desktop's setting again, at once.
        fake->setColorScheme(SystemColorScheme::dark);
        AppearanceManager::apply(AppAppearanceMode::dark);
        AppearanceManager::apply(AppAppearanceMode::system);
        QCOMPARE(AppearanceManager::effectiveAppearance(), Appearance::dark);
        fake->setColorScheme(SystemColorScheme::light);
        QCOMPARE(AppearanceManager::effectiveAppearance(), Appearance::light);
        QCOMPARE(QApplication::palette().color(QPalette::Window),
                 Theme::lightValue(ColorToken::page));
    }

    void applyRepaintsOpenWidgets() {
        ScopedFakeAppearance fake;
        QWidget widget;
        widget.show();
        QCOMPARE(widget.palette().color(QPalette::WindowText), Theme::lightValue(ColorToken::ink));
        AppearanceManager::apply(AppAppearanceMode::dark);
        // The palette change reaches the existing widget (and repaints it).
        QTRY_COMPARE_WITH_TIMEOUT(widget.palette().color(QPalette::WindowText),
                                  Theme::darkValue(ColorToken::ink), 10000);
        QVERIFY(Theme::isDarkAppearance());
        AppearanceManager::apply(AppAppearanceMode::system);
        QTRY_COMPARE_WITH_TIMEOUT(widget.palette().color(QPalette::WindowText),
                                  Theme::lightValue(ColorToken::ink), 10000);
        QVERIFY(!Theme::isDarkAppearance());
    }

    void accessibilityChangesAreAnnounced() {
        ScopedFakeAppearance fake;
        QSignalSpy accessibility(&AppearanceManager::notifier(),
                                 &AppearanceNotifier::accessibilityChanged);
        QVERIFY(!Theme::reduceMotion());
        QVERIFY(!Theme::reduceTransparency());
        fake->setReduceMotion(true);
        QVERIFY(Theme::reduceMotion());
        QCOMPARE(accessibility.count(), 1);
        fake->setReduceTransparency(true);
        QVERIFY(Theme::reduceTransparency());
        QCOMPARE(accessibility.count(), 2);
        // A change of something else is not an accessibility change.
        fake->setColorScheme(SystemColorScheme::dark);
        QCOMPARE(accessibility.count(), 2);
    }

    void withoutASourceTheDesktopReadsLight() {
        AppearanceManager::setSystemAppearance(nullptr);
        AppearanceManager::apply(AppAppearanceMode::system);
        QCOMPARE(AppearanceManager::effectiveAppearance(), Appearance::light);
        QCOMPARE(AppearanceManager::systemAppearance().colorScheme(),
                 SystemColorScheme::noPreference);
        QVERIFY(!Theme::reduceMotion());
        QVERIFY(!AppearanceManager::systemAppearance().hasCompositor());
    }
};

QTEST_MAIN(TestAppearanceManager)
#include "tst_appearancemanager.moc"
