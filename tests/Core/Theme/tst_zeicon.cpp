#include "Core/Theme/ZEIcon.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QSvgRenderer>
#include <QTest>

#include "support/WidgetRendering.h"

Q_DECLARE_METATYPE(ZEIcon)
Q_DECLARE_METATYPE(ZEIconHoverMotion)

class TestZEIcon : public QObject {
    Q_OBJECT

private slots:
    void systemSymbols_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<ZEIcon>("icon");
        const QList<QPair<const char*, ZEIcon>> table = {
            {"magnifyingglass", ZEIcon::search},
            {"viewfinder", ZEIcon::scanText},
            {"rectangle.and.text.magnifyingglass", ZEIcon::scanText},
            {"character.book.closed", ZEIcon::languages},
            {"character.cursor.ibeam", ZEIcon::languages},
            {"questionmark.bubble", ZEIcon::messageQuestion},
            {"questionmark.circle", ZEIcon::messageQuestion},
            {"command", ZEIcon::command},
            {"clock.arrow.circlepath", ZEIcon::history},
            {"clock", ZEIcon::clock},
            {"sparkles", ZEIcon::sparkles},
            {"exclamationmark.circle", ZEIcon::circleAlert},
            {"arrow.triangle.2.circlepath", ZEIcon::refresh},
            {"gearshape", ZEIcon::settings},
            {"arrow.left.arrow.right", ZEIcon::arrowLeftRight},
            {"xmark", ZEIcon::close},
            {"exclamationmark.triangle", ZEIcon::triangleAlert},
            {"arrow.up", ZEIcon::arrowUp},
            {"doc.on.doc", ZEIcon::copy},
            {"trash", ZEIcon::trash},
            {"slider.horizontal.3", ZEIcon::sliders},
            {"bolt.horizontal.circle", ZEIcon::serverCog},
            {"wrench.and.screwdriver", ZEIcon::wandSparkles},
            {"info.circle", ZEIcon::info},
            {"eye", ZEIcon::eye},
            {"eye.slash", ZEIcon::eyeOff},
            {"plus", ZEIcon::plus},
            {"chevron.down", ZEIcon::chevronDown},
            {"speaker.wave.2", ZEIcon::volume},
            {"photo", ZEIcon::image},
            {"text.alignleft", ZEIcon::alignLeft},
            {"selection.pin.in.out", ZEIcon::pointer},
            {"rectangle.on.rectangle", ZEIcon::panels},
            {"doc.on.clipboard", ZEIcon::clipboard},
            {"checkmark", ZEIcon::check},
        };
        for (const auto& [name, icon] : table) {
            QTest::newRow(name) << QString::fromLatin1(name) << icon;
        }
        // Everything else is sparkles.
        QTest::newRow("empty") << QString() << ZEIcon::sparkles;
        QTest::newRow("unknown") << QStringLiteral("star.fill") << ZEIcon::sparkles;
        QTest::newRow("wrong case") << QStringLiteral("XMark") << ZEIcon::sparkles;
        QTest::newRow("upper case") << QStringLiteral("CHECKMARK") << ZEIcon::sparkles;
        QTest::newRow("padded") << QStringLiteral(" clock") << ZEIcon::sparkles;
        QTest::newRow("asset name") << QStringLiteral("ZELucideSearch") << ZEIcon::sparkles;
        QTest::newRow("case name") << QStringLiteral("search") << ZEIcon::sparkles;
    }

    void systemSymbols() {
        QFETCH(QString, name);
        QFETCH(ZEIcon, icon);
        QCOMPARE(ZEIcons::fromSystemSymbol(name), icon);
    }

    void rawValues() {
        QCOMPARE(ZEIcons::rawValue(ZEIcon::search), QStringLiteral("ZELucideSearch"));
        QCOMPARE(ZEIcons::rawValue(ZEIcon::messageQuestion),
                 QStringLiteral("ZELucideMessageQuestion"));
        QCOMPARE(ZEIcons::rawValue(ZEIcon::eyeOff), QStringLiteral("ZELucideEyeOff"));
        QCOMPARE(ZEIcons::fromRawValue(QStringLiteral("ZELucideSearch")), ZEIcon::search);
        QCOMPARE(ZEIcons::fromRawValue(QStringLiteral("search")), std::nullopt);
        QCOMPARE(ZEIcons::fromRawValue(QStringLiteral("ZELucidesearch")), std::nullopt);
        QCOMPARE(ZEIcons::fromRawValue(QString()), std::nullopt);

        const QList<ZEIcon> cases = ZEIcons::allCases();
        QCOMPARE(cases.size(), 32);
        QCOMPARE(cases.constFirst(), ZEIcon::search);
        QCOMPARE(cases.constLast(), ZEIcon::check);
        for (ZEIcon icon : cases) {
            QCOMPARE(ZEIcons::fromRawValue(ZEIcons::rawValue(icon)), icon);
        }
    }

    // Every glyph is in the resources, renders, takes its tint and differs
    // from every other (a wrong or doubled entry in the file table shows).
    void everyIconRenders() {
        const QColor tint(200, 30, 90);
        QHash<QByteArray, ZEIcon> seen;
        for (ZEIcon icon : ZEIcons::allCases()) {
            const QString name = ZEIcons::rawValue(icon);
            QVERIFY2(QFile::exists(ZEIcons::resourcePath(icon)), qPrintable(name));
            const QByteArray svg = ZEIcons::svg(icon, tint);
            QVERIFY2(!svg.contains("currentColor"), qPrintable(name));
            QVERIFY2(QSvgRenderer(svg).isValid(), qPrintable(name));

            const QPixmap pixmap = ZEIcons::pixmap(icon, 24, tint, 2.0);
            QCOMPARE(pixmap.size(), QSize(48, 48));
            QCOMPARE(pixmap.devicePixelRatio(), 2.0);
            const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
            int inked = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    if (pixel.alpha() == 255) {
                        ++inked;
                        QVERIFY2(colorsClose(pixel, tint, 2), qPrintable(name));
                    }
                }
            }
            QVERIFY2(inked > 20, qPrintable(name));
            const QByteArray bits(reinterpret_cast<const char*>(image.constBits()),
                                  image.sizeInBytes());
            QVERIFY2(!seen.contains(bits), qPrintable(name + QStringLiteral(" draws like ") +
                                                      ZEIcons::rawValue(seen.value(bits))));
            seen.insert(bits, icon);
        }
    }

    void pixmapsAreCachedByColourSizeAndRatio() {
        const QPixmap first = ZEIcons::pixmap(ZEIcon::copy, 16, Qt::black, 1.0);
        QCOMPARE(ZEIcons::pixmap(ZEIcon::copy, 16, Qt::black, 1.0).cacheKey(), first.cacheKey());
        QVERIFY(ZEIcons::pixmap(ZEIcon::copy, 16, Qt::red, 1.0).cacheKey() != first.cacheKey());
        QVERIFY(ZEIcons::pixmap(ZEIcon::copy, 18, Qt::black, 1.0).cacheKey() != first.cacheKey());
        QVERIFY(ZEIcons::pixmap(ZEIcon::copy, 16, Qt::black, 2.0).cacheKey() != first.cacheKey());

        // A translucent tint fades the whole glyph evenly.
        QColor faded(Qt::black);
        faded.setAlphaF(0.5);
        const QImage image = ZEIcons::pixmap(ZEIcon::plus, 24, faded)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        int maximum = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                maximum = std::max(maximum, image.pixelColor(x, y).alpha());
            }
        }
        QVERIFY(maximum >= 125 && maximum <= 130);
    }

    void hoverMotions_data() {
        QTest::addColumn<ZEIcon>("icon");
        QTest::addColumn<ZEIconHoverMotion>("motion");
        // The six outside the table move like clock or info.
        for (ZEIcon icon :
             {ZEIcon::search, ZEIcon::scanText, ZEIcon::languages, ZEIcon::messageQuestion,
              ZEIcon::command, ZEIcon::check, ZEIcon::clock, ZEIcon::info}) {
            QTest::newRow(qPrintable(ZEIcons::rawValue(icon)))
                << icon << ZEIconHoverMotion{1.08, 0, 0, -1};
        }
        QTest::newRow("history") << ZEIcon::history << ZEIconHoverMotion{1.04, 0, 1.5, 0};
        QTest::newRow("sparkles") << ZEIcon::sparkles << ZEIconHoverMotion{1.1, 10, 0, 0};
        QTest::newRow("refresh") << ZEIcon::refresh << ZEIconHoverMotion{1.04, 28, 0, 0};
        QTest::newRow("close") << ZEIcon::close << ZEIconHoverMotion{1.03, 12, 0, 0};
        QTest::newRow("arrowUp moves up") << ZEIcon::arrowUp << ZEIconHoverMotion{1.04, 0, 0, -2};
        QTest::newRow("chevronDown moves down")
            << ZEIcon::chevronDown << ZEIconHoverMotion{1.03, 0, 0, 1.5};
        QTest::newRow("trash turns back") << ZEIcon::trash << ZEIconHoverMotion{1.04, -6, 0, -1};
        QTest::newRow("wandSparkles turns back")
            << ZEIcon::wandSparkles << ZEIconHoverMotion{1.06, -8, 0, -1};
        QTest::newRow("pointer turns back")
            << ZEIcon::pointer << ZEIconHoverMotion{1.06, -5, 1, -1};
        QTest::newRow("serverCog") << ZEIcon::serverCog << ZEIconHoverMotion{1.04, 18, 0, 0};
        QTest::newRow("panels") << ZEIcon::panels << ZEIconHoverMotion{1.05, 4, 0, -1};
        QTest::newRow("clipboard, last of the table")
            << ZEIcon::clipboard << ZEIconHoverMotion{1.05, 4, 0, -1};
    }

    void hoverMotions() {
        QFETCH(ZEIcon, icon);
        QFETCH(ZEIconHoverMotion, motion);
        QCOMPARE(ZEIcons::hoverMotion(icon), motion);
    }

    void lucideLicenceShipsWithTheIcons() {
        QFile licence(QStringLiteral(":/licenses/Lucide-LICENSE.txt"));
        QVERIFY(licence.open(QIODevice::ReadOnly));
        const QByteArray text = licence.readAll();
        QVERIFY(text.contains("ISC License"));
        QVERIFY(text.contains("Lucide"));
    }
};

QTEST_MAIN(TestZEIcon)
#include "tst_zeicon.moc"
