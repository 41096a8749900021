#include "Core/Theme/AppearanceManager.h"
#include "Core/Theme/Theme.h"
#include "Features/Result/ImageOverlayView.h"
#include "support/FakeSystemAppearance.h"
#include "support/TestEnvironment.h"
#include "support/WidgetRendering.h"

#include <QDir>
#include <QTest>

namespace {

const QColor imageColor(40, 110, 200);

OCRParagraph paragraph(const QString& text, const QRectF& box) {
    OCRParagraph result;
    result.text = text;
    result.confidence = 1.0f;
    result.normalizedBoundingBox = box;
    return result;
}

// Whether some pixel of the rectangle is nearly white.
bool hasWhitePixel(const QImage& image, const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.red() > 200 && pixel.green() > 200 && pixel.blue() > 200) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

class TestImageOverlayView : public QObject {
    Q_OBJECT

private slots:
    void drawsImageBandsAndLabels_data();
    void drawsImageBandsAndLabels();
    void labelFontShrinksToFit();
};

void TestImageOverlayView::drawsImageBandsAndLabels_data() {
    QTest::addColumn<AppAppearanceMode>("mode");
    QTest::newRow("light") << AppAppearanceMode::light;
    QTest::newRow("dark") << AppAppearanceMode::dark;
}

// A 200 x 100 image in a 400 x 300 view: fitted to 400 x 200 between bands
// of the page colour 50 high; the first region's label carries the first
// translated line, the second its recognised text.
void TestImageOverlayView::drawsImageBandsAndLabels() {
    QFETCH(AppAppearanceMode, mode);
    TestEnvironment environment;
    ScopedFakeAppearance appearance;
    AppearanceManager::apply(mode);

    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(imageColor);
    const QList<OCRParagraph> paragraphs{
        paragraph(QStringLiteral("Hello"), QRectF(0.05, 0.7, 0.5, 0.2)),
        paragraph(QStringLiteral("World"), QRectF(0.05, 0.2, 0.5, 0.2)),
    };
    ImageOverlayView view(image, paragraphs, QString());
    view.resize(400, 300);
    view.setTranslatedText(QStringLiteral("你好世界"));
    QCOMPARE(view.translatedText(), QStringLiteral("你好世界"));

    const QImage drawn = renderWidget(view, Qt::magenta);
    drawn.save(QDir(testOutputDirectory())
                   .filePath(QStringLiteral("image-overlay-%1.png")
                                 .arg(QString::fromLatin1(QTest::currentDataTag()))));

    const QColor page = Theme::color(Theme::ColorToken::page, &view);
    VERIFY_COLOR(drawn.pixelColor(200, 20), page);
    VERIFY_COLOR(drawn.pixelColor(200, 280), page);
    VERIFY_COLOR(drawn.pixelColor(350, 150), imageColor);

    // Label 1: x 20..220, y 50 + (1 - 0.9) * 200 = 70 .. 110. Its right end
    // is background only.
    QColor shade(Qt::black);
    shade.setAlphaF(0.78f);
    VERIFY_COLOR(drawn.pixelColor(216, 90), composedOver(shade, imageColor), 3);
    QVERIFY(hasWhitePixel(drawn, QRect(24, 72, 120, 36)));
    // Label 2: y 50 + 0.6 * 200 = 170 .. 210.
    VERIFY_COLOR(drawn.pixelColor(216, 190), composedOver(shade, imageColor), 3);
    QVERIFY(hasWhitePixel(drawn, QRect(24, 172, 120, 36)));
    // Between the labels the image shows.
    VERIFY_COLOR(drawn.pixelColor(100, 140), imageColor);
}

void TestImageOverlayView::labelFontShrinksToFit() {
    const QSizeF inner(60, 18);
    const QFont roomy = ImageOverlayView::labelFont(QStringLiteral("Hi"), 11, inner);
    QCOMPARE(roomy.pixelSize(), 11);
    QCOMPARE(roomy.weight(), QFont::Medium);

    const QString longText = QStringLiteral("a rather long translated line that cannot fit");
    const QFont shrunk = ImageOverlayView::labelFont(longText, 11, inner);
    // Never below 0.6 of the size.
    QCOMPARE(shrunk.pixelSize(), 7);
}

QTEST_MAIN(TestImageOverlayView)
#include "tst_imageoverlayview.moc"
