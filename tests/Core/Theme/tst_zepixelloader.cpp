#include "Core/Theme/AppearanceManager.h"
#include "Core/Theme/ZEPixelLoader.h"
#include "support/FakeSystemAppearance.h"
#include "support/WidgetRendering.h"

#include <QSet>
#include <QTest>

class TestZEPixelLoader : public QObject {
    Q_OBJECT

private slots:
    void turnsOnlyWhileVisible() {
        ScopedFakeAppearance fake;
        ZEPixelLoader loader(Theme::ColorToken::accentInk);
        QCOMPARE(loader.size(), QSize(12, 12));
        QVERIFY(!loader.isSpinning());
        loader.show();
        QVERIFY(loader.isSpinning());
        QSet<int> phases;
        QTRY_VERIFY_WITH_TIMEOUT((phases.insert(loader.phase()), phases.size() >= 3), 10000);
        loader.hide();
        QVERIFY(!loader.isSpinning());
    }

    void drawsInItsTint() {
        ScopedFakeAppearance fake;
        for (auto mode : {AppAppearanceMode::light, AppAppearanceMode::dark}) {
            AppearanceManager::apply(mode);
            ZEPixelLoader loader(Theme::ColorToken::accentInk);
            const QColor tint = Theme::color(Theme::ColorToken::accentInk, &loader);
            const QImage image = renderWidget(loader, Qt::transparent, 4.0);
            QColor strongest(Qt::transparent);
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    if (pixel.alpha() > strongest.alpha()) {
                        strongest = pixel;
                    }
                }
            }
            VERIFY_COLOR(strongest, tint, 3);
        }
        ZEPixelLoader fixed(QColor(Qt::white));
        QCOMPARE(fixed.tint(), QColor(Qt::white));
    }

    void phasesDrawDifferently() {
        ZEPixelLoader loader(QColor(Qt::black));
        loader.show();
        const int first = loader.phase();
        const QImage before = renderWidget(loader, Qt::transparent, 4.0);
        QTRY_VERIFY_WITH_TIMEOUT(loader.phase() != first, 10000);
        QVERIFY(renderWidget(loader, Qt::transparent, 4.0) != before);
    }
};

QTEST_MAIN(TestZEPixelLoader)
#include "tst_zepixelloader.moc"
