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

    void disabledLooksLikeEnabled_data() { addKindRows(); }

    void disabledLooksLikeEnabled() {
        QFETCH(Kind, kind);
        QFETCH(bool, compact);
        QFETCH(Appearance, appearance);
        ScopedFakeAppearance fake;
        AppearanceManager::apply(appearance == Appearance::dark ? AppAppearanceMode::dark
                                                                : AppAppearanceMode::light);
        ZEButton button(QStringLiteral("删除全部"), {kind, compact});
        button.setIcon(ZEIcon::trash);
        button.resize(button.sizeHint());
        const QImage enabled = renderWidget(button, page(appearance));
        button.setEnabled(false);
        QCOMPARE(renderWidget(button, page(appearance)), enabled);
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
        // No disabled look either.
        button.setEnabled(false);
        QCOMPARE(renderWidget(button, page(appearance)), idle);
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
    }
};

QTEST_MAIN(TestZEButton)
#include "tst_zebutton.moc"
