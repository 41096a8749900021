#include "Core/Theme/AppIconManager.h"
#include "Core/Theme/ImageAssets.h"
#include "Core/Theme/ZEBrandMark.h"
#include "Platform/Preferences/Preferences.h"
#include "support/TestEnvironment.h"
#include "support/WidgetRendering.h"

#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(EntranceIconStyle)

namespace {

QImage drawn(const QIcon& icon) {
    return icon.pixmap(QSize(64, 64), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage asset(const QString& name) {
    auto icon = ImageAssets::icon(name);
    return icon ? drawn(*icon) : QImage();
}

} // namespace

class TestAppIconManager : public QObject {
    Q_OBJECT

private slots:
    void init() { ImageAssets::setSearchPath(QString()); }

    void cleanup() { ImageAssets::setSearchPath(QString()); }

    void assetsExist() {
        for (const QString& name : {ImageAssets::entranceIconLight, ImageAssets::entranceIconDark,
                                    ImageAssets::statusBarIcon, ImageAssets::aboutMascot}) {
            QVERIFY2(ImageAssets::exists(name), qPrintable(name));
            QVERIFY2(!asset(name).isNull(), qPrintable(name));
        }
        QVERIFY(!ImageAssets::exists(QStringLiteral("NoSuchImage")));
        QCOMPARE(ImageAssets::icon(QStringLiteral("NoSuchImage")), std::nullopt);
        // The two variants are different pictures.
        QVERIFY(asset(ImageAssets::entranceIconLight) != asset(ImageAssets::entranceIconDark));
    }

    void applySavedIconAppliesTheStoredStyleAndAlwaysNotifies_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<EntranceIconStyle>("style");
        QTest::newRow("dark") << QStringLiteral("dark") << EntranceIconStyle::dark;
        QTest::newRow("light") << QStringLiteral("light") << EntranceIconStyle::light;
        QTest::newRow("other text") << QStringLiteral("Dark") << EntranceIconStyle::light;
        QTest::newRow("nothing stored") << QString() << EntranceIconStyle::light;
    }

    void applySavedIconAppliesTheStoredStyleAndAlwaysNotifies() {
        QFETCH(QString, stored);
        QFETCH(EntranceIconStyle, style);
        TestEnvironment environment;
        if (!stored.isNull()) {
            Preferences::setValue(PreferenceKeys::entranceIconStyle, stored);
        }
        AppIconManager& manager = AppIconManager::shared();
        const QString expectedAsset = style == EntranceIconStyle::dark
                                          ? ImageAssets::entranceIconDark
                                          : ImageAssets::entranceIconLight;
        for (int round = 0; round < 2; ++round) {
            // The second round changes nothing and still notifies.
            QSignalSpy styles(&manager, &AppIconManager::styleChanged);
            QSignalSpy images(&manager, &AppIconManager::imageChanged);
            manager.applySavedIcon();
            QCOMPARE(styles.count(), 1);
            QCOMPARE(images.count(), 1);
            QCOMPARE(manager.style(), style);
            QCOMPARE(drawn(manager.image()), asset(expectedAsset));
            QCOMPARE(drawn(QGuiApplication::windowIcon()), asset(expectedAsset));
        }
    }

    void selectingTheCurrentStyleDoesNothing() {
        TestEnvironment environment;
        AppIconManager& manager = AppIconManager::shared();
        manager.applySavedIcon();
        QCOMPARE(manager.style(), EntranceIconStyle::light);
        QSignalSpy styles(&manager, &AppIconManager::styleChanged);
        QSignalSpy images(&manager, &AppIconManager::imageChanged);
        manager.select(EntranceIconStyle::light);
        QCOMPARE(styles.count(), 0);
        QCOMPARE(images.count(), 0);
        QVERIFY(!Preferences::contains(PreferenceKeys::entranceIconStyle));
        QVERIFY(!QFile::exists(environment.preferencesPath()));
    }

    void selectStoresPublishesAndApplies() {
        TestEnvironment environment;
        AppIconManager& manager = AppIconManager::shared();
        manager.applySavedIcon();
        QSignalSpy styles(&manager, &AppIconManager::styleChanged);
        QSignalSpy images(&manager, &AppIconManager::imageChanged);
        manager.select(EntranceIconStyle::dark);
        QCOMPARE(Preferences::string(PreferenceKeys::entranceIconStyle), QStringLiteral("dark"));
        QCOMPARE(styles.count(), 1);
        QCOMPARE(styles.constFirst().constFirst().value<EntranceIconStyle>(),
                 EntranceIconStyle::dark);
        QCOMPARE(images.count(), 1);
        QCOMPARE(drawn(manager.image()), asset(ImageAssets::entranceIconDark));
        QCOMPARE(drawn(QGuiApplication::windowIcon()), asset(ImageAssets::entranceIconDark));

        manager.select(EntranceIconStyle::light);
        QCOMPARE(Preferences::string(PreferenceKeys::entranceIconStyle), QStringLiteral("light"));
        QCOMPARE(drawn(manager.image()), asset(ImageAssets::entranceIconLight));
    }

    void missingAssetKeepsTheImageButStoresTheStyle() {
        TestEnvironment environment;
        AppIconManager& manager = AppIconManager::shared();
        manager.applySavedIcon();
        const QImage before = drawn(manager.image());

        // A bundle with the light icon only.
        QTemporaryDir assets;
        QVERIFY(QFile::copy(ImageAssets::path(ImageAssets::entranceIconLight),
                            assets.filePath(QStringLiteral("EntranceIconLight.svg"))));
        ImageAssets::setSearchPath(assets.path());
        QVERIFY(!ImageAssets::exists(ImageAssets::entranceIconDark));

        ZEBrandMark mark(48, manager);
        const QImage markBefore = renderWidget(mark);
        QSignalSpy styles(&manager, &AppIconManager::styleChanged);
        QSignalSpy images(&manager, &AppIconManager::imageChanged);
        manager.select(EntranceIconStyle::dark);
        QCOMPARE(Preferences::string(PreferenceKeys::entranceIconStyle), QStringLiteral("dark"));
        QCOMPARE(manager.style(), EntranceIconStyle::dark);
        QCOMPARE(styles.count(), 1);
        QCOMPARE(images.count(), 1);
        QCOMPARE(drawn(manager.image()), before);
        QCOMPARE(drawn(QGuiApplication::windowIcon()), before);
        QCOMPARE(renderWidget(mark), markBefore);

        // At launch the same: the stored dark style, the image kept.
        manager.applySavedIcon();
        QCOMPARE(manager.style(), EntranceIconStyle::dark);
        QCOMPARE(drawn(manager.image()), before);
    }

    void brandMarkFollowsTheManager() {
        TestEnvironment environment;
        AppIconManager& manager = AppIconManager::shared();
        manager.applySavedIcon();
        ZEBrandMark mark(40);
        QCOMPARE(mark.size(), QSize(40, 40));
        const QImage light = renderWidget(mark);
        manager.select(EntranceIconStyle::dark);
        const QImage dark = renderWidget(mark);
        QVERIFY(dark != light);
        // The mark is the icon itself, in its own colours: the dark tile's
        // centre-top is dark, the light one's light.
        QVERIFY(dark.pixelColor(20, 6).lightness() < 80);
        QVERIFY(light.pixelColor(20, 6).lightness() > 200);
        manager.select(EntranceIconStyle::light);
        QCOMPARE(renderWidget(mark), light);
    }
};

QTEST_MAIN(TestAppIconManager)
#include "tst_appiconmanager.moc"
