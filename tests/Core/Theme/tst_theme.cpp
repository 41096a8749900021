#include "Core/Theme/AppearanceManager.h"
#include "Core/Theme/SpringAnimation.h"
#include "Core/Theme/Theme.h"
#include "Core/Theme/ZEAnimatedIcon.h"
#include "Core/Theme/ZEButton.h"
#include "support/FakeSystemAppearance.h"
#include "support/WidgetRendering.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

using Theme::Appearance;
using Theme::ColorToken;

Q_DECLARE_METATYPE(Theme::ColorToken)
Q_DECLARE_METATYPE(Theme::TypeStyle)
Q_DECLARE_METATYPE(Theme::Spring)
Q_DECLARE_METATYPE(AppAppearanceMode)
Q_DECLARE_METATYPE(SystemColorScheme)

namespace {

QColor rgbaF(double r, double g, double b, double a = 1.0) {
    return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                            static_cast<float>(a));
}

void compareColor(const QColor& actual, const QColor& expected) {
    QVERIFY2(std::abs(actual.redF() - expected.redF()) < 1e-3 &&
                 std::abs(actual.greenF() - expected.greenF()) < 1e-3 &&
                 std::abs(actual.blueF() - expected.blueF()) < 1e-3 &&
                 std::abs(actual.alphaF() - expected.alphaF()) < 1e-3,
             qPrintable(QStringLiteral("%1 != %2")
                            .arg(actual.name(QColor::HexArgb), expected.name(QColor::HexArgb))));
}

} // namespace

class TestTheme : public QObject {
    Q_OBJECT

private slots:
    void tokenValues_data() {
        QTest::addColumn<ColorToken>("token");
        QTest::addColumn<QColor>("light");
        QTest::addColumn<QColor>("dark");
        QTest::newRow("page") << ColorToken::page << rgbaF(0.969, 0.969, 0.963)
                              << rgbaF(0.055, 0.058, 0.066);
        QTest::newRow("canvas") << ColorToken::canvas << rgbaF(1, 1, 0.996, 0.82)
                                << rgbaF(0.075, 0.078, 0.088, 0.76);
        QTest::newRow("inset") << ColorToken::inset << rgbaF(0.941, 0.943, 0.946, 0.72)
                               << rgbaF(0.105, 0.109, 0.122, 0.68);
        QTest::newRow("hover") << ColorToken::hover << rgbaF(0.914, 0.92, 0.93)
                               << rgbaF(0.145, 0.15, 0.168);
        QTest::newRow("ink") << ColorToken::ink << rgbaF(0.12, 0.132, 0.153)
                             << rgbaF(0.956, 0.958, 0.965);
        QTest::newRow("ink2") << ColorToken::ink2 << rgbaF(0.376, 0.397, 0.435)
                              << rgbaF(0.7, 0.712, 0.745);
        QTest::newRow("ink3") << ColorToken::ink3 << rgbaF(0.555, 0.575, 0.615)
                              << rgbaF(0.5, 0.515, 0.555);
        QTest::newRow("accent") << ColorToken::accent << rgbaF(1, 0.769, 0.157)
                                << rgbaF(1, 0.827, 0.361);
        // Blue 0 in the light appearance.
        QTest::newRow("accentInk")
            << ColorToken::accentInk << rgbaF(0.545, 0.36, 0) << rgbaF(1, 0.835, 0.42);
        QTest::newRow("accentTint") << ColorToken::accentTint << rgbaF(1, 0.769, 0.157, 0.16)
                                    << rgbaF(1, 0.827, 0.361, 0.18);
        QTest::newRow("accentForeground")
            << ColorToken::accentForeground << rgbaF(0.18, 0.13, 0.015) << rgbaF(0.125, 0.09, 0.01);
        QTest::newRow("green") << ColorToken::green << rgbaF(0.105, 0.56, 0.3)
                               << rgbaF(0.345, 0.78, 0.525);
        QTest::newRow("orange") << ColorToken::orange << rgbaF(0.74, 0.39, 0.07)
                                << rgbaF(0.98, 0.64, 0.28);
        QTest::newRow("red") << ColorToken::red << rgbaF(0.78, 0.19, 0.245)
                             << rgbaF(0.95, 0.39, 0.44);
    }

    void tokenValues() {
        QFETCH(ColorToken, token);
        QFETCH(QColor, light);
        QFETCH(QColor, dark);
        compareColor(Theme::color(token, Appearance::light), light);
        compareColor(Theme::color(token, Appearance::dark), dark);
        QVERIFY(Theme::allColorTokens().contains(token));

        ScopedFakeAppearance fake;
        AppearanceManager::apply(AppAppearanceMode::light);
        compareColor(Theme::color(token, static_cast<const QWidget*>(nullptr)), light);
        AppearanceManager::apply(AppAppearanceMode::dark);
        compareColor(Theme::color(token, static_cast<const QWidget*>(nullptr)), dark);
    }

    void everyTokenIsListedOnce() {
        const QList<ColorToken> tokens = Theme::allColorTokens();
        QCOMPARE(tokens.size(), 14);
        for (ColorToken token : tokens) {
            QCOMPARE(tokens.count(token), 1);
        }
    }

    void appearanceFollowsModeAndSystem_data() {
        QTest::addColumn<AppAppearanceMode>("mode");
        QTest::addColumn<SystemColorScheme>("system");
        QTest::addColumn<bool>("dark");
        QTest::newRow("system, no preference")
            << AppAppearanceMode::system << SystemColorScheme::noPreference << false;
        QTest::newRow("system, light")
            << AppAppearanceMode::system << SystemColorScheme::light << false;
        QTest::newRow("system, dark")
            << AppAppearanceMode::system << SystemColorScheme::dark << true;
        QTest::newRow("light over dark system")
            << AppAppearanceMode::light << SystemColorScheme::dark << false;
        QTest::newRow("dark over light system")
            << AppAppearanceMode::dark << SystemColorScheme::light << true;
    }

    void appearanceFollowsModeAndSystem() {
        QFETCH(AppAppearanceMode, mode);
        QFETCH(SystemColorScheme, system);
        QFETCH(bool, dark);
        ScopedFakeAppearance fake;
        fake->setColorScheme(system);
        AppearanceManager::apply(mode);
        QCOMPARE(Theme::isDarkAppearance(), dark);
        QWidget widget;
        QCOMPARE(Theme::appearance(&widget), dark ? Appearance::dark : Appearance::light);
        // Plain Qt widgets follow through the application palette.
        compareColor(QApplication::palette().color(QPalette::Window),
                     Theme::color(ColorToken::page, dark ? Appearance::dark : Appearance::light));
        compareColor(widget.palette().color(QPalette::WindowText),
                     Theme::color(ColorToken::ink, dark ? Appearance::dark : Appearance::light));
    }

    void forcedLightWidgetInsideDarkApplication() {
        ScopedFakeAppearance fake;
        fake->setColorScheme(SystemColorScheme::dark);
        QWidget window;
        auto* forced = new QWidget(&window);
        auto* layout = new QVBoxLayout(forced);
        auto* button = new ZEButton(QStringLiteral("OK"), {ZEButtonStyle::Kind::primary}, forced);
        layout->addWidget(button);
        Theme::setForcedAppearance(forced, Appearance::light);
        forced->resize(200, 80);

        QVERIFY(Theme::isDarkAppearance());
        QCOMPARE(Theme::appearance(&window), Appearance::dark);
        QCOMPARE(Theme::appearance(forced), Appearance::light);
        QCOMPARE(Theme::appearance(button), Appearance::light);
        compareColor(Theme::color(ColorToken::ink, button), Theme::lightValue(ColorToken::ink));
        compareColor(forced->palette().color(QPalette::Window),
                     Theme::lightValue(ColorToken::page));
        compareColor(button->palette().color(QPalette::WindowText),
                     Theme::lightValue(ColorToken::ink));

        // The drawn button carries the light accent, not the dark one.
        const QImage image = renderWidget(*button, Qt::white);
        VERIFY_COLOR(image.pixelColor(3, image.height() / 2),
                     Theme::lightValue(ColorToken::accent));

        // The application changing its mind does not reach the forced widget.
        AppearanceManager::apply(AppAppearanceMode::light);
        AppearanceManager::apply(AppAppearanceMode::dark);
        QCOMPARE(Theme::appearance(button), Appearance::light);

        // Lifting the force makes it follow the application again.
        Theme::setForcedAppearance(forced, std::nullopt);
        QCOMPARE(Theme::appearance(button), Appearance::dark);
        compareColor(button->palette().color(QPalette::WindowText),
                     Theme::darkValue(ColorToken::ink));
    }

    void forcedDarkWindowDoesNotReachAnotherWindow() {
        ScopedFakeAppearance fake;
        QWidget parent;
        Theme::setForcedAppearance(&parent, Appearance::dark);
        QWidget dialog(&parent, Qt::Dialog);
        auto* inside = new QWidget(&dialog);
        QCOMPARE(Theme::appearance(inside), Appearance::light);
    }

    void paletteDisabledTextIsFaint() {
        for (Appearance appearance : {Appearance::light, Appearance::dark}) {
            const QPalette palette = Theme::palette(appearance);
            compareColor(palette.color(QPalette::Disabled, QPalette::Text),
                         Theme::color(ColorToken::ink3, appearance));
            compareColor(palette.color(QPalette::Active, QPalette::Text),
                         Theme::color(ColorToken::ink, appearance));
            // The translucent surfaces are composed over the page: opaque.
            QCOMPARE(palette.color(QPalette::Base).alpha(), 255);
            QCOMPARE(palette.color(QPalette::Button).alpha(), 255);
        }
    }

    void typeStyles_data() {
        QTest::addColumn<Theme::TypeStyle>("style");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<int>("weight");
        QTest::newRow("title") << Theme::TypeStyle::title << 19 << int(QFont::DemiBold);
        QTest::newRow("headline") << Theme::TypeStyle::headline << 14 << int(QFont::DemiBold);
        QTest::newRow("body") << Theme::TypeStyle::body << 13 << int(QFont::Normal);
        QTest::newRow("bodyMedium") << Theme::TypeStyle::bodyMedium << 13 << int(QFont::Medium);
        QTest::newRow("caption") << Theme::TypeStyle::caption << 11 << int(QFont::Normal);
        QTest::newRow("mono") << Theme::TypeStyle::mono << 11 << int(QFont::Medium);
    }

    void typeStyles() {
        QFETCH(Theme::TypeStyle, style);
        QFETCH(int, pixelSize);
        QFETCH(int, weight);
        const QFont font = Theme::font(style);
        QCOMPARE(font.pixelSize(), pixelSize);
        QCOMPARE(int(font.weight()), weight);
        QCOMPARE(int(Theme::font(style, QFont::Bold).weight()), int(QFont::Bold));
        QCOMPARE(Theme::font(style, QFont::Bold).pixelSize(), pixelSize);
    }

    // What the mono style promises is columns that line up, whatever face the machine
    // resolves it to (Qt reports some monospaced faces, such as Noto Sans Mono, as not
    // fixed-pitch), also when the desktop names a fixed font that is not installed.
    void monoAdvancesAreEqual_data() {
        QTest::addColumn<QFont>("font");
        QTest::newRow("system fixed font") << Theme::mono();
        QTest::newRow("bold") << Theme::font(Theme::TypeStyle::mono, QFont::Bold);
        QFont missing = Theme::mono();
        missing.setFamily(QStringLiteral("Zelto Missing Mono"));
        QTest::newRow("missing family") << missing;
    }

    void monoAdvancesAreEqual() {
        QFETCH(QFont, font);
        const QFontMetricsF metrics(font);
        const qreal narrow = metrics.horizontalAdvance(QLatin1Char('i'));
        QVERIFY(narrow > 0);
        for (const QChar glyph : {QLatin1Char('W'), QLatin1Char('0'), QLatin1Char('.')}) {
            QVERIFY2(qFuzzyCompare(metrics.horizontalAdvance(glyph), narrow),
                     qPrintable(QStringLiteral("%1 is %2 wide, i is %3 (%4)")
                                    .arg(glyph)
                                    .arg(metrics.horizontalAdvance(glyph))
                                    .arg(narrow)
                                    .arg(QFontInfo(font).family())));
        }
    }

    void springCurves_data() {
        QTest::addColumn<Theme::Spring>("spring");
        QTest::newRow("tab") << Theme::Motion::tab;
        QTest::newRow("content") << Theme::Motion::content;
        QTest::newRow("press") << Theme::Motion::press;
        QTest::newRow("icon hover") << Theme::Spring(ZEIconMotion::spring);
        QTest::newRow("critically damped") << Theme::Spring{0.3, 1.0, 0.0};
        QTest::newRow("overdamped") << Theme::Spring{0.3, 1.4, 0.0};
    }

    void springCurves() {
        QFETCH(Theme::Spring, spring);
        const QEasingCurve curve = spring.easingCurve();
        QCOMPARE(curve.valueForProgress(0.0), 0.0);
        QCOMPARE(curve.valueForProgress(1.0), 1.0);
        // Settled within the tolerance at its duration.
        QVERIFY(std::abs(spring.progress(spring.settlingDuration()) - 1.0) <= 0.0011);

        // The overshoot and its time follow from response and damping:
        // 1 + exp(-pi z / sqrt(1 - z^2)) at pi / (omega sqrt(1 - z^2)).
        const double zeta = spring.dampingFraction;
        const double omega = 2 * std::numbers::pi / spring.response;
        double peak = 0;
        double peakTime = 0;
        const double duration = spring.settlingDuration();
        for (int i = 0; i <= 4000; ++i) {
            const double progress = i / 4000.0;
            const double value = curve.valueForProgress(progress);
            if (value > peak) {
                peak = value;
                peakTime = progress * duration;
            }
        }
        if (zeta < 1) {
            const double root = std::sqrt(1 - zeta * zeta);
            const double expectedPeak = 1 + std::exp(-std::numbers::pi * zeta / root);
            QVERIFY2(
                std::abs(peak - expectedPeak) < 5e-4,
                qPrintable(QStringLiteral("peak %1, expected %2").arg(peak).arg(expectedPeak)));
            QVERIFY(std::abs(peakTime - std::numbers::pi / (omega * root)) < 0.005);
            QCOMPARE(spring.peak(), expectedPeak);
        } else {
            QVERIFY(peak <= 1.0);
            QCOMPARE(spring.peak(), 1.0);
        }
    }

    void lighterDampingOvershootsMore() {
        QVERIFY(Theme::Spring(ZEIconMotion::spring).peak() > Theme::Motion::press.peak());
        QVERIFY(Theme::Motion::press.peak() > Theme::Motion::tab.peak());
        QVERIFY(Theme::Motion::tab.peak() > Theme::Motion::content.peak());
        // A slower response settles later.
        QVERIFY(Theme::Motion::content.settlingDuration() >
                Theme::Motion::press.settlingDuration());
    }

    void interruptedAnimationStartsFromCurrentValue() {
        SpringAnimation animation;
        QList<double> values;
        connect(&animation, &SpringAnimation::valueChanged, this,
                [&values](double value) { values.append(value); });
        animation.animateTo(1.0, Theme::Motion::content);
        QTRY_VERIFY_WITH_TIMEOUT(animation.value() > 0.3, 10000);
        const double interrupted = animation.value();
        QVERIFY(animation.isRunning());
        values.clear();
        animation.animateTo(0.0, Theme::Motion::content);
        QTRY_VERIFY_WITH_TIMEOUT(!values.isEmpty(), 10000);
        // No jump: the return starts where the value was.
        QVERIFY2(
            std::abs(values.constFirst() - interrupted) < 0.25,
            qPrintable(QStringLiteral("%1 after %2").arg(values.constFirst()).arg(interrupted)));
        QTRY_VERIFY_WITH_TIMEOUT(!animation.isRunning(), 10000);
        QCOMPARE(animation.value(), 0.0);
        QCOMPARE(values.constLast(), 0.0);
    }
};

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
