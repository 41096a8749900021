#include "Core/Theme/AppearanceManager.h"
#include "Core/Theme/Surfaces.h"
#include "support/FakeSystemAppearance.h"
#include "support/WidgetRendering.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QTest>
#include <QWidget>

using Theme::Appearance;
using Theme::ColorToken;

Q_DECLARE_METATYPE(Theme::Appearance)

namespace {

AppAppearanceMode modeOf(Appearance appearance) {
    return appearance == Appearance::dark ? AppAppearanceMode::dark : AppAppearanceMode::light;
}

// A card that paints its canvas itself, for a shadow drawn by Qt's own
// effect to compare with.
class PlainCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Surfaces::paintSurface(painter, QRectF(rect()), 10, this);
    }
};

void addAppearances() {
    QTest::addColumn<Appearance>("appearance");
    QTest::newRow("light") << Appearance::light;
    QTest::newRow("dark") << Appearance::dark;
}

} // namespace

class TestSurfaces : public QObject {
    Q_OBJECT

private slots:
    void windowBackdropIsSolidPageWithoutBlur_data() { addAppearances(); }

    void windowBackdropIsSolidPageWithoutBlur() {
        QFETCH(Appearance, appearance);
        ScopedFakeAppearance fake;
        // A compositor without blur: unblurred desktop behind text is not
        // legible, so the window stays opaque.
        fake->setCompositor(true, false);
        AppearanceManager::apply(modeOf(appearance));
        QWidget window;
        window.resize(60, 40);
        zeWindowBackground(&window);
        QVERIFY(!window.testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(!Surfaces::isBackdropTranslucent(&window));
        const QImage image = renderWidget(window, Qt::transparent);
        VERIFY_COLOR(image.pixelColor(30, 20), Theme::color(ColorToken::page, appearance));
        VERIFY_COLOR(image.pixelColor(0, 0), Theme::color(ColorToken::page, appearance));
    }

    void windowBackdropWashesABlurredDesktop_data() {
        QTest::addColumn<Appearance>("appearance");
        QTest::addColumn<double>("wash");
        QTest::newRow("light") << Appearance::light << 0.62;
        QTest::newRow("dark") << Appearance::dark << 0.74;
    }

    void windowBackdropWashesABlurredDesktop() {
        QFETCH(Appearance, appearance);
        QFETCH(double, wash);
        ScopedFakeAppearance fake;
        fake->setCompositor(true, true);
        AppearanceManager::apply(modeOf(appearance));
        QWidget window;
        window.resize(60, 40);
        zeWindowBackground(&window);
        QVERIFY(window.testAttribute(Qt::WA_TranslucentBackground));
        window.show();
        QCOMPARE(fake->blurredWindows.size(), 1);
        QCOMPARE(fake->blurredWindows.constFirst().data(), &window);

        // Replaces whatever lay there: the compositor supplies the desktop.
        QImage image = renderWidget(window, Qt::red);
        QColor expected = Theme::color(ColorToken::page, appearance);
        QCOMPARE(image.pixelColor(30, 20).alpha(), qRound(wash * 255));
        VERIFY_COLOR(image.pixelColor(30, 20),
                     QColor(expected.red(), expected.green(), expected.blue(), qRound(wash * 255)));

        // Reduce Transparency: solid page at once, back again when lifted.
        fake->setReduceTransparency(true);
        image = renderWidget(window, Qt::red);
        VERIFY_COLOR(image.pixelColor(30, 20), expected);
        fake->setReduceTransparency(false);
        QCOMPARE(renderWidget(window, Qt::red).pixelColor(30, 20).alpha(), qRound(wash * 255));
    }

    void aWindowAlreadyCreatedStaysOpaque() {
        ScopedFakeAppearance fake;
        fake->setCompositor(true, true);
        QWidget window;
        window.resize(40, 40);
        window.winId();
        zeWindowBackground(&window);
        QVERIFY(!Surfaces::isBackdropTranslucent(&window));
        VERIFY_COLOR(renderWidget(window, Qt::red).pixelColor(20, 20),
                     Theme::lightValue(ColorToken::page));
    }

    void backdropOfContentFollowsItsWindow() {
        ScopedFakeAppearance fake;
        fake->setCompositor(true, true);
        QWidget window;
        zeWindowBackground(&window);
        auto* root = new QWidget(&window);
        QVERIFY(Surfaces::isBackdropTranslucent(root));
        QCOMPARE(Surfaces::backdropColor(root).alpha(), qRound(0.62 * 255));
    }

    void surfaces_data() { addAppearances(); }

    void surfaces() {
        QFETCH(Appearance, appearance);
        ScopedFakeAppearance fake;
        AppearanceManager::apply(modeOf(appearance));
        const QColor page = Theme::color(ColorToken::page, appearance);

        // Cards lie inside windows (a top-level widget draws no effects).
        QWidget host;
        host.resize(120, 90);
        auto* card = new QWidget(&host);
        card->setGeometry(20, 20, 80, 50);
        zeSurface(card);
        const QImage image = renderWidget(host, page);
        // The faint dark-only shadow shows a little through the canvas.
        VERIFY_COLOR(image.pixelColor(60, 45),
                     composedOver(Theme::color(ColorToken::canvas, appearance), page), 3);
        VERIFY_COLOR(image.pixelColor(20, 20), page, 10);
        VERIFY_COLOR(image.pixelColor(5, 5), page);

        QWidget control;
        control.resize(120, 32);
        zeControlBackground(&control);
        const QImage field = renderWidget(control, page);
        VERIFY_COLOR(field.pixelColor(60, 16),
                     composedOver(Theme::color(ColorToken::inset, appearance), page));
        VERIFY_COLOR(field.pixelColor(0, 0), page, 10);
    }

    // The card's shadow: only in the dark appearance, drawn under the card
    // as Qt's drop-shadow effect would draw it, never as an effect on the
    // card; it follows the card and lets the pointer through.
    void cardShadowOnlyInTheDark_data() {
        QTest::addColumn<bool>("elevated");
        QTest::addColumn<double>("alpha");
        QTest::addColumn<double>("blur");
        QTest::addColumn<double>("offset");
        QTest::newRow("flat") << false << 0.08 << 5.0 << 2.0;
        QTest::newRow("elevated") << true << 0.24 << 18.0 << 10.0;
    }

    void cardShadowOnlyInTheDark() {
        QFETCH(bool, elevated);
        QFETCH(double, alpha);
        QFETCH(double, blur);
        QFETCH(double, offset);
        ScopedFakeAppearance fake;
        QCOMPARE(Surfaces::surfaceShadow(Appearance::light, elevated).has_value(), false);
        const auto shadow = Surfaces::surfaceShadow(Appearance::dark, elevated);
        QVERIFY(shadow.has_value());
        QCOMPARE(shadow->color.rgb(), QColor(Qt::black).rgb());
        QVERIFY(std::abs(shadow->color.alphaF() - alpha) < 0.01);
        QCOMPARE(shadow->blurRadius, blur);
        QCOMPARE(shadow->offset, QPointF(0, offset));

        QWidget parent;
        parent.resize(220, 160);
        auto* card = new QWidget(&parent);
        card->setGeometry(50, 30, 100, 60);
        zeSurface(card, 10, elevated);
        // The same card drawn with Qt's own effect, for comparison.
        QWidget reference;
        reference.resize(parent.size());
        auto* referenceCard = new PlainCard(&reference);
        referenceCard->setGeometry(card->geometry());
        parent.show();
        reference.show();
        const QPoint under(100, 90 + int(offset / 2) + 1);

        const QColor lightPage = Theme::lightValue(ColorToken::page);
        VERIFY_COLOR(renderWidget(parent, lightPage).pixelColor(under), lightPage);

        // Switching the application to dark gives the open card its shadow.
        AppearanceManager::apply(AppAppearanceMode::dark);
        const QColor darkPage = Theme::darkValue(ColorToken::page);
        QCOMPARE(card->graphicsEffect(), nullptr);
        const QImage dark = renderWidget(parent, darkPage);
        const QImage withoutShadow = renderWidget(reference, darkPage);
        QVERIFY(dark != withoutShadow);
        auto* effect = new QGraphicsDropShadowEffect;
        effect->setColor(shadow->color);
        effect->setBlurRadius(shadow->blurRadius);
        effect->setOffset(shadow->offset);
        referenceCard->setGraphicsEffect(effect);
        const QImage expected = renderWidget(reference, darkPage);
        for (int y = 0; y < dark.height(); y += 3) {
            for (int x = 0; x < dark.width(); x += 3) {
                VERIFY_COLOR(dark.pixelColor(x, y), expected.pixelColor(x, y), 3);
            }
        }
        // The pointer goes through the shadow to what lies under it.
        QCOMPARE(parent.childAt(under), nullptr);

        // It follows the card.
        card->move(50, 80);
        const QImage moved = renderWidget(parent, darkPage);
        VERIFY_COLOR(moved.pixelColor(100, 25), darkPage);
        QVERIFY(moved.pixelColor(100, 140 + int(offset / 2) + 1) != darkPage);
        card->hide();
        VERIFY_COLOR(renderWidget(parent, darkPage).pixelColor(100, 141 + int(offset / 2)),
                     darkPage);
        card->show();

        AppearanceManager::apply(AppAppearanceMode::light);
        VERIFY_COLOR(renderWidget(parent, lightPage).pixelColor(100, 141 + int(offset / 2)),
                     lightPage);

        // A card forced light inside the dark application casts none.
        AppearanceManager::apply(AppAppearanceMode::dark);
        Theme::setForcedAppearance(card, Appearance::light);
        VERIFY_COLOR(renderWidget(parent, darkPage).pixelColor(100, 141 + int(offset / 2)),
                     darkPage);
        AppearanceManager::apply(AppAppearanceMode::system);
    }

    void applyingTwiceChangesTheShape() {
        ScopedFakeAppearance fake;
        QWidget parent;
        parent.resize(120, 120);
        auto* card = new QWidget(&parent);
        card->setGeometry(20, 20, 40, 40);
        zeSurface(card, 10, false);
        zeSurface(card, 10, true);
        // One modifier, so the card is painted once (a doubled translucent
        // canvas would be denser).
        const QColor page = Theme::lightValue(ColorToken::page);
        VERIFY_COLOR(renderWidget(*card, page).pixelColor(20, 20),
                     composedOver(Theme::lightValue(ColorToken::canvas), page));
        // Elevated now: the shadow reaches 10 px below the card.
        AppearanceManager::apply(AppAppearanceMode::dark);
        const QColor darkPage = Theme::darkValue(ColorToken::page);
        QVERIFY(renderWidget(parent, darkPage).pixelColor(40, 68) != darkPage);
        AppearanceManager::apply(AppAppearanceMode::system);
    }
};

QTEST_MAIN(TestSurfaces)
#include "tst_surfaces.moc"
