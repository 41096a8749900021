#include "Core/Theme/AppearanceManager.h"
#include "Core/Theme/Theme.h"
#include "Core/Theme/ZEButton.h"
#include "Core/Theme/ZEIconButton.h"
#include "Core/Theme/ZEPixelLoader.h"
#include "support/FakeSystemAppearance.h"
#include "support/WidgetRendering.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTest>

using Kind = ZEButtonStyle::Kind;
using Theme::Appearance;
using Theme::ColorToken;

Q_DECLARE_METATYPE(ZEButtonStyle::Kind)
Q_DECLARE_METATYPE(Theme::Appearance)

namespace {

QColor page(Appearance appearance) {
    return Theme::color(ColorToken::page, appearance);
}

// The fill a kind shows, at full strength or pressed, over the page.
QColor expectedFill(Kind kind, Appearance appearance, bool pressed) {
    const double factor = pressed ? 0.72 : 1.0;
    switch (kind) {
    case Kind::primary:
        return composedOver(faded(Theme::color(ColorToken::accent, appearance), factor),
                            page(appearance));
    case Kind::secondary:
        return composedOver(faded(Theme::color(ColorToken::inset, appearance), factor),
                            page(appearance));
    case Kind::ghost:
        return page(appearance);
    case Kind::danger:
        return composedOver(faded(Theme::color(ColorToken::red, appearance), 0.15 * factor),
                            page(appearance));
    }
    return {};
}

// Whether some pixel in the image is (nearly) the colour.
bool containsColor(const QImage& image, const QColor& color, int tolerance) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (colorsClose(image.pixelColor(x, y), color, tolerance)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

class TestZEButton : public QObject {
    Q_OBJECT

private:
    void addKindRows() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<Appearance>("appearance");
        const QList<QPair<const char*, Kind>> kinds = {{"primary", Kind::primary},
                                                       {"secondary", Kind::secondary},
                                                       {"ghost", Kind::ghost},
                                                       {"danger", Kind::danger}};
        for (const auto& [name, kind] : kinds) {
            for (bool compact : {false, true}) {
                for (Appearance appearance : {Appearance::light, Appearance::dark}) {
                    QTest::addRow("%s %s %s", name, compact ? "compact" : "regular",
                                  appearance == Appearance::dark ? "dark" : "light")
                        << kind << compact << appearance;
                }
            }
        }
    }

private slots:
    void sizes_data() {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("padding");
        QTest::newRow("regular") << false << QStringLiteral("保存") << 32 << 12;
        QTest::newRow("compact") << true << QStringLiteral("保存") << 26 << 9;
        QTest::newRow("regular, long label")
            << false << QStringLiteral("测试连接并保存所有设置") << 32 << 12;
        QTest::newRow("compact, long label")
            << true << QStringLiteral("Test the connection now") << 26 << 9;
        QTest::newRow("compact, empty label") << true << QString() << 26 << 9;
    }

    void sizes() {
        QFETCH(bool, compact);
        QFETCH(QString, label);
        QFETCH(int, height);
        QFETCH(int, padding);
        for (Kind kind : {Kind::primary, Kind::secondary, Kind::ghost, Kind::danger}) {
            ZEButton button(label, {kind, compact});
            const QFont font = compact ? Theme::font(Theme::TypeStyle::caption, QFont::Medium)
                                       : Theme::bodyMedium();
            QCOMPARE(button.sizeHint(),
                     QSize(QFontMetrics(font).horizontalAdvance(label) + 2 * padding, height));
            QCOMPARE(button.buttonStyle().font(), font);
        }
    }

    // A loading button turns a loader where its glyph would be: it keeps
    // the glyph's room, and the glyph is not drawn under it.
    void loaderTakesTheGlyphsPlace_data() {
        QTest::addColumn<bool>("withIcon");
        QTest::newRow("with a glyph") << true;
        QTest::newRow("without a glyph") << false;
    }

    void loaderTakesTheGlyphsPlace() {
        QFETCH(bool, withIcon);
        ZEButton reference(QStringLiteral("翻译中"), {Kind::primary});
        reference.setIcon(ZEIcon::arrowUp);
        ZEButton button(QStringLiteral("翻译中"), {Kind::primary});
        if (withIcon) {
            button.setIcon(ZEIcon::arrowUp);
        }
        const QSize plain = ZEButton(QStringLiteral("翻译中"), {Kind::primary}).sizeHint();
        QCOMPARE(button.sizeHint() == plain, !withIcon);

        button.setLoading(true);
        QVERIFY(button.isLoading());
        QCOMPARE(button.sizeHint(), reference.sizeHint());
        button.resize(button.sizeHint());
        reference.resize(reference.sizeHint());
        button.show();
        QVERIFY(!button.loader()->isHidden());
        QCOMPARE(button.loader()->tint(), Theme::color(ColorToken::accentForeground, &button));
        // Centred where the reference draws its glyph.
        const QImage glyph = renderWidget(reference, page(Appearance::light));
        QRect drawn;
        for (int y = 0; y < glyph.height(); ++y) {
            for (int x = 0; x < glyph.width() / 3; ++x) {
                if (colorsClose(glyph.pixelColor(x, y),
                                Theme::color(ColorToken::accentForeground, &reference), 40)) {
                    drawn |= QRect(x, y, 1, 1);
                }
            }
        }
        QVERIFY(!drawn.isEmpty());
        const QPoint loaderCentre = button.loader()->geometry().center();
        QVERIFY2((loaderCentre - drawn.center()).manhattanLength() <= 3,
                 qPrintable(QStringLiteral("loader at %1,%2, glyph at %3,%4")
                                .arg(loaderCentre.x())
                                .arg(loaderCentre.y())
                                .arg(drawn.center().x())
                                .arg(drawn.center().y())));

        button.setLoading(false);
        QVERIFY(!button.isLoading());
        QVERIFY(button.loader()->isHidden());
        QCOMPARE(button.sizeHint() == plain, !withIcon);
    }

    void normalAndPressedLooks_data() { addKindRows(); }

    void normalAndPressedLooks() {
        QFETCH(Kind, kind);
        QFETCH(bool, compact);
        QFETCH(Appearance, appearance);
        ScopedFakeAppearance fake;
        AppearanceManager::apply(appearance == Appearance::dark ? AppAppearanceMode::dark
                                                                : AppAppearanceMode::light);
        ZEButton button(QStringLiteral("HHHH HHHH"), {kind, compact});
        button.resize(button.sizeHint());
        button.show();
        const int middle = button.height() / 2;
        const QColor label = Theme::color(ZEButtonStyle{kind, compact}.labelToken(), appearance);

        const QImage normal = renderWidget(button, page(appearance));
        VERIFY_COLOR(normal.pixelColor(0, middle), expectedFill(kind, appearance, false));
        VERIFY_COLOR(normal.pixelColor(5, middle), expectedFill(kind, appearance, false));
        QVERIFY(containsColor(normal, label, 40));

        QTest::mousePress(&button, Qt::LeftButton, {}, button.rect().center());
        QVERIFY(button.isDown());
        QTRY_COMPARE_WITH_TIMEOUT(button.pressAmount(), 1.0, 10000);
        const QImage pressed = renderWidget(button, page(appearance));
        // The fill fades to 72 %; the shrink to 97 % uncovers the edge.
        VERIFY_COLOR(pressed.pixelColor(5, middle), expectedFill(kind, appearance, true));
        VERIFY_COLOR(pressed.pixelColor(0, middle), page(appearance));
        // The label keeps its colour.
        QVERIFY(containsColor(pressed, label, 40));
        if (kind == Kind::ghost) {
            VERIFY_COLOR(pressed.pixelColor(5, middle), page(appearance));
        }

        QTest::mouseRelease(&button, Qt::LeftButton, {}, button.rect().center());
        QTRY_COMPARE_WITH_TIMEOUT(button.pressAmount(), 0.0, 10000);
        // Back to the normal look (glyph rasterisation may differ by a
        // sub-pixel after scaled drawing, so the fill is compared).
        const QImage released = renderWidget(button, page(appearance));
        VERIFY_COLOR(released.pixelColor(0, middle), expectedFill(kind, appearance, false));
        VERIFY_COLOR(released.pixelColor(5, middle), expectedFill(kind, appearance, false));
        QCOMPARE(released.size(), normal.size());
    }

    // A disabled button is drawn whole, fill and label, at the disabled
    // opacity; nothing of it at full strength.
    void disabledIsFaded_data() { addKindRows(); }

    void disabledIsFaded() {
        QFETCH(Kind, kind);
        QFETCH(bool, compact);
        QFETCH(Appearance, appearance);
        ScopedFakeAppearance fake;
        AppearanceManager::apply(appearance == Appearance::dark ? AppAppearanceMode::dark
                                                                : AppAppearanceMode::light);
        ZEButton button(QStringLiteral("HHHH HHHH"), {kind, compact});
        button.setIcon(ZEIcon::trash);
        button.resize(button.sizeHint());
        const int middle = button.height() / 2;
        const ZEButtonStyle style{kind, compact};
        const QColor label = Theme::color(style.labelToken(), appearance);
        const QImage enabled = renderWidget(button, page(appearance));
        button.setEnabled(false);
        const QImage disabled = renderWidget(button, page(appearance));
        QVERIFY(disabled != enabled);

        const QColor fill = style.background(appearance).value_or(Qt::transparent);
        VERIFY_COLOR(disabled.pixelColor(5, middle),
                     composedOver(faded(fill, Theme::disabledOpacity), page(appearance)));
        const QColor fadedLabel =
            composedOver(faded(label, Theme::disabledOpacity),
                         composedOver(faded(fill, Theme::disabledOpacity), page(appearance)));
        QVERIFY(containsColor(disabled, fadedLabel, 12));
        QVERIFY(!containsColor(disabled, label, 12));

        button.setEnabled(true);
        QCOMPARE(renderWidget(button, page(appearance)), enabled);
    }

    // The loader of a disabled button fades with it.
    void disabledLoaderIsFaded() {
        ScopedFakeAppearance fake;
        ZEButton button(QStringLiteral("翻译中"), {Kind::ghost});
        button.setLoading(true);
        button.resize(button.sizeHint());
        button.show();
        const QColor tint = button.loader()->tint();
        QVERIFY(containsColor(renderWidget(button, page(Appearance::light)), tint, 8));
        button.setEnabled(false);
        QVERIFY(!containsColor(renderWidget(button, page(Appearance::light)), tint, 8));
    }

    // The ring shows focus that came from the keyboard, never a click's or
    // a window's; it follows the outline, drawn in the accent colour.
    void focusRing_data() {
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("ring");
        QTest::newRow("Tab") << int(Qt::TabFocusReason) << true;
        QTest::newRow("Backtab") << int(Qt::BacktabFocusReason) << true;
        QTest::newRow("shortcut") << int(Qt::ShortcutFocusReason) << true;
        QTest::newRow("mouse") << int(Qt::MouseFocusReason) << false;
        QTest::newRow("active window") << int(Qt::ActiveWindowFocusReason) << false;
        QTest::newRow("other") << int(Qt::OtherFocusReason) << false;
    }

    void focusRing() {
        QFETCH(int, reason);
        QFETCH(bool, ring);
        ScopedFakeAppearance fake;
        QWidget window;
        window.setFocusPolicy(Qt::StrongFocus);
        window.resize(200, 80);
        auto* ghost = new ZEButton(QStringLiteral("HHHH"), {Kind::ghost}, &window);
        auto* primary = new ZEButton(QStringLiteral("HHHH"), {Kind::primary}, &window);
        auto* icon = new ZEIconButton(ZEIcon::plus, &window, 14, false);
        ghost->move(4, 4);
        primary->move(4, 40);
        icon->move(120, 4);
        for (QAbstractButton* button :
             {static_cast<QAbstractButton*>(ghost), static_cast<QAbstractButton*>(primary),
              static_cast<QAbstractButton*>(icon)}) {
            button->resize(button->sizeHint());
        }
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QColor accent = Theme::color(ColorToken::accent, ghost);
        const QColor accentForeground = Theme::color(ColorToken::accentForeground, primary);

        for (QAbstractButton* button :
             {static_cast<QAbstractButton*>(ghost), static_cast<QAbstractButton*>(primary),
              static_cast<QAbstractButton*>(icon)}) {
            window.setFocus();
            const QImage unfocused = renderWidget(*button, page(Appearance::light));
            button->setFocus(Qt::FocusReason(reason));
            QVERIFY(button->hasFocus());
            const QImage focused = renderWidget(*button, page(Appearance::light));
            const int middle = button->height() / 2;
            if (!ring) {
                QCOMPARE(focused, unfocused);
                continue;
            }
            // Two pixels of accent at the left edge's middle, and at the
            // top's; the corner itself stays rounded.
            VERIFY_COLOR(focused.pixelColor(0, middle), accent, 24);
            VERIFY_COLOR(focused.pixelColor(1, middle), accent, 24);
            VERIFY_COLOR(focused.pixelColor(button->width() / 2, 0), accent, 24);
            VERIFY_COLOR(focused.pixelColor(0, 0), page(Appearance::light), 60);
            if (button == primary) {
                // On the accent fill a line of the label's colour sets the
                // ring apart.
                VERIFY_COLOR(focused.pixelColor(2, middle), accentForeground, 60);
            }
            // A click takes the ring away, the focus stays.
            QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
            QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
            QVERIFY(button->hasFocus());
            QTRY_COMPARE_WITH_TIMEOUT(renderWidget(*button, page(Appearance::light)), unfocused,
                                      10000);
        }
    }

    void iconButtonLooks_data() {
        QTest::addColumn<Appearance>("appearance");
        QTest::newRow("light") << Appearance::light;
        QTest::newRow("dark") << Appearance::dark;
    }

    void iconButtonLooks() {
        QFETCH(Appearance, appearance);
        ScopedFakeAppearance fake;
        AppearanceManager::apply(appearance == Appearance::dark ? AppAppearanceMode::dark
                                                                : AppAppearanceMode::light);
        ZEIconButton button(ZEIcon::plus, nullptr, 24, false);
        QCOMPARE(button.size(), QSize(28, 28));
        button.show();
        const QColor ink = Theme::color(ColorToken::ink, appearance);
        const QColor ink2 = Theme::color(ColorToken::ink2, appearance);
        const QColor hover = Theme::color(ColorToken::hover, appearance);

        const QImage idle = renderWidget(button, page(appearance));
        VERIFY_COLOR(idle.pixelColor(3, 14), page(appearance));
        // The plus crosses the centre: its ink is there.
        VERIFY_COLOR(idle.pixelColor(14, 14), ink2, 3);

        // Pressed switches at once, no animation.
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(14, 14));
        const QImage pressed = renderWidget(button, page(appearance));
        VERIFY_COLOR(pressed.pixelColor(3, 14), hover);
        VERIFY_COLOR(pressed.pixelColor(14, 14), ink, 3);
        // Rounded corners: the very corner stays clear.
        VERIFY_COLOR(pressed.pixelColor(0, 0), page(appearance), 20);

        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(14, 14));
        QCOMPARE(renderWidget(button, page(appearance)), idle);
        // Disabled: the glyph at the disabled opacity.
        button.setEnabled(false);
        const QImage disabled = renderWidget(button, page(appearance));
        VERIFY_COLOR(disabled.pixelColor(14, 14),
                     composedOver(faded(ink2, Theme::disabledOpacity), page(appearance)), 3);
        VERIFY_COLOR(disabled.pixelColor(3, 14), page(appearance));
    }

    void iconButtonGlyphMovesOnHover() {
        ScopedFakeAppearance fake;
        ZEIconButton moving(ZEIcon::refresh);
        ZEIconButton still(ZEIcon::refresh, nullptr, 14, false);
        for (ZEIconButton* button : {&moving, &still}) {
            QEnterEvent enter(QPointF(14, 14), QPointF(14, 14), QPointF(14, 14));
            QApplication::sendEvent(button, &enter);
        }
        QTRY_VERIFY_WITH_TIMEOUT(moving.motion().amount() > 0.5, 10000);
        QCOMPARE(still.motion().amount(), 0.0);
        QVERIFY(!still.motion().isHovered());

        // Disabled, it ignores the pointer, and disabling ends a hover.
        ZEIconButton disabled(ZEIcon::refresh);
        disabled.setEnabled(false);
        QEnterEvent enter(QPointF(14, 14), QPointF(14, 14), QPointF(14, 14));
        QApplication::sendEvent(&disabled, &enter);
        QVERIFY(!disabled.motion().isHovered());
        moving.setEnabled(false);
        QVERIFY(!moving.motion().isHovered());
    }
};

QTEST_MAIN(TestZEButton)
#include "tst_zebutton.moc"
