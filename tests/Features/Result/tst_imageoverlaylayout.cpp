#include "Features/Result/ImageOverlayLayout.h"

#include <QTest>

using namespace ImageOverlayLayout;

namespace {

OCRParagraph paragraph(const QString& text, const QRectF& box) {
    OCRParagraph result;
    result.text = text;
    result.confidence = 1.0f;
    result.normalizedBoundingBox = box;
    return result;
}

// QRectF's == is fuzzy; these are exact enough to print the difference.
#define COMPARE_RECT(actual, expected)                                                             \
    do {                                                                                           \
        const QRectF a = (actual);                                                                 \
        const QRectF e = (expected);                                                               \
        QVERIFY2(qAbs(a.x() - e.x()) < 1e-9 && qAbs(a.y() - e.y()) < 1e-9 &&                       \
                     qAbs(a.width() - e.width()) < 1e-9 && qAbs(a.height() - e.height()) < 1e-9,   \
                 qPrintable(QStringLiteral("got (%1, %2, %3 x %4), expected (%5, %6, %7 x %8)")    \
                                .arg(a.x())                                                        \
                                .arg(a.y())                                                        \
                                .arg(a.width())                                                    \
                                .arg(a.height())                                                   \
                                .arg(e.x())                                                        \
                                .arg(e.y())                                                        \
                                .arg(e.width())                                                    \
                                .arg(e.height())));                                                \
    } while (false)

} // namespace

class TestImageOverlayLayout : public QObject {
    Q_OBJECT

private slots:
    void imageRect_data();
    void imageRect();
    void labelRect_data();
    void labelRect();
    void fontSize_data();
    void fontSize();
    void labelTexts_data();
    void labelTexts();
    void zeroSizeImageSpansTheWholeSpace();
};

void TestImageOverlayLayout::imageRect_data() {
    QTest::addColumn<QSizeF>("image");
    QTest::addColumn<QSizeF>("space");
    QTest::addColumn<QRectF>("expected");

    QTest::newRow("same aspect: fills")
        << QSizeF(200, 100) << QSizeF(400, 200) << QRectF(0, 0, 400, 200);
    QTest::newRow("space wider: bands left and right")
        << QSizeF(100, 100) << QSizeF(400, 200) << QRectF(100, 0, 200, 200);
    QTest::newRow("space taller: bands top and bottom")
        << QSizeF(200, 100) << QSizeF(200, 300) << QRectF(0, 100, 200, 100);
    QTest::newRow("small image scaled up")
        << QSizeF(10, 20) << QSizeF(100, 100) << QRectF(25, 0, 50, 100);
    QTest::newRow("zero width: the whole space")
        << QSizeF(0, 50) << QSizeF(300, 200) << QRectF(0, 0, 300, 200);
    QTest::newRow("zero height: the whole space")
        << QSizeF(50, 0) << QSizeF(300, 200) << QRectF(0, 0, 300, 200);
}

void TestImageOverlayLayout::imageRect() {
    QFETCH(QSizeF, image);
    QFETCH(QSizeF, space);
    QFETCH(QRectF, expected);
    COMPARE_RECT(ImageOverlayLayout::imageRect(image, space), expected);
}

void TestImageOverlayLayout::labelRect_data() {
    QTest::addColumn<QRectF>("box");
    QTest::addColumn<QRectF>("image");
    QTest::addColumn<QRectF>("expected");

    // Box y is the bottom edge, upwards: a box at the image's top has y + h = 1.
    QTest::newRow("top-left region, flipped")
        << QRectF(0, 0.9, 0.5, 0.1) << QRectF(0, 0, 400, 200) << QRectF(0, 0, 200, 20);
    QTest::newRow("bottom region")
        << QRectF(0.25, 0, 0.5, 0.2) << QRectF(0, 0, 400, 200) << QRectF(100, 160, 200, 40);
    QTest::newRow("offset by the image rectangle")
        << QRectF(0.5, 0.5, 0.25, 0.25) << QRectF(100, 50, 200, 100) << QRectF(200, 75, 50, 25);
    QTest::newRow("small region grows right and down from its top-left corner")
        << QRectF(0.5, 0.5, 0.01, 0.01) << QRectF(0, 0, 400, 200) << QRectF(200, 98, 30, 18);
    QTest::newRow("narrow only") << QRectF(0, 0.5, 0.05, 0.25) << QRectF(0, 0, 400, 200)
                                 << QRectF(0, 50, 30, 50);
    QTest::newRow("low only") << QRectF(0, 0.5, 0.5, 0.05) << QRectF(0, 0, 400, 200)
                              << QRectF(0, 90, 200, 18);
}

void TestImageOverlayLayout::labelRect() {
    QFETCH(QRectF, box);
    QFETCH(QRectF, image);
    QFETCH(QRectF, expected);
    COMPARE_RECT(ImageOverlayLayout::labelRect(box, image), expected);
}

void TestImageOverlayLayout::fontSize_data() {
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("expected");
    QTest::newRow("minimum label") << 18.0 << 18.0 * 0.62;
    QTest::newRow("in range") << 20.0 << 12.4;
    QTest::newRow("tall region: at most 16") << 120.0 << 16.0;
    QTest::newRow("just above the cap") << 26.0 << 16.0;
    QTest::newRow("low: at least 9") << 10.0 << 9.0;
}

void TestImageOverlayLayout::fontSize() {
    QFETCH(double, height);
    QFETCH(double, expected);
    QCOMPARE(ImageOverlayLayout::fontSize(height), expected);
}

void TestImageOverlayLayout::labelTexts_data() {
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QStringList>("expected");

    // Three regions recognised as r0, r1, r2.
    QTest::newRow("one line per region") << "t0\nt1\nt2" << QStringList{"t0", "t1", "t2"};
    QTest::newRow("fewer lines: the rest recognised") << "t0" << QStringList{"t0", "r1", "r2"};
    QTest::newRow("more lines: the extra ones unseen")
        << "t0\nt1\nt2\nt3" << QStringList{"t0", "t1", "t2"};
    QTest::newRow("empty line keeps the positions") << "t0\n\nt2" << QStringList{"t0", "", "t2"};
    QTest::newRow("empty translation: first label empty") << "" << QStringList{"", "r1", "r2"};
    QTest::newRow("trailing line break: an empty second line") << "t0\n"
                                                               << QStringList{"t0", "", "r2"};
}

void TestImageOverlayLayout::labelTexts() {
    QFETCH(QString, translation);
    QFETCH(QStringList, expected);
    const QList<OCRParagraph> paragraphs{
        paragraph("r0", QRectF(0.1, 0.8, 0.5, 0.1)),
        paragraph("r1", QRectF(0.1, 0.5, 0.5, 0.1)),
        paragraph("r2", QRectF(0.1, 0.2, 0.5, 0.1)),
    };
    const QList<Label> labels =
        ImageOverlayLayout::labels(paragraphs, translation, QSizeF(200, 100), QSizeF(400, 200));
    QStringList texts;
    for (const Label& label : labels) {
        texts.append(label.text);
    }
    QCOMPARE(texts, expected);
    QCOMPARE(labels.at(1).id, paragraphs.at(1).id());
}

void TestImageOverlayLayout::zeroSizeImageSpansTheWholeSpace() {
    const QList<Label> labels = ImageOverlayLayout::labels(
        {paragraph("r0", QRectF(0.5, 0.5, 0.5, 0.5))}, "t0", QSizeF(0, 0), QSizeF(300, 100));
    QCOMPARE(labels.size(), 1);
    COMPARE_RECT(labels.first().rect, QRectF(150, 0, 150, 50));
    QCOMPARE(labels.first().fontSize, 16.0);
}

QTEST_GUILESS_MAIN(TestImageOverlayLayout)
#include "tst_imageoverlaylayout.moc"
