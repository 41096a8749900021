#include "Core/Clipboard/ClipboardService.h"
#include "support/FakeDesktop.h"
#include "support/ImageFixtures.h"

#include <QImageReader>
#include <QTest>

// Reading the clipboard's image: every size the recogniser reads comes
// whole, a larger one is named with its size and the bound, and nothing
// that is not an image counts as one. The fake clipboard decodes images as
// Qt's X11 clipboard does.
class TestClipboardService : public QObject {
    Q_OBJECT

private slots:
    void readImage_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size"); // invalid: no image
        QTest::addColumn<QString>("error");

        // RGB pixels are decoded to 4 bytes each: past Qt's own bound of
        // 128 MB from about 5800 x 5800 on.
        const auto picture = [](int side) {
            QImage image(side, side, QImage::Format_RGB888);
            image.fill(Qt::white);
            image.setPixelColor(side - 1, side - 1, Qt::red);
            return pngBytes(image);
        };
        QTest::newRow("5000 x 5000")
            << "image/png" << picture(5000) << QSize(5000, 5000) << QString();
        QTest::newRow("7000 x 7000")
            << "image/png" << picture(7000) << QSize(7000, 7000) << QString();
        QTest::newRow("9000 x 9000, too large")
            << "image/png" << pngClaimingSize(QSize(9000, 9000)) << QSize()
            << QStringLiteral(
                   "剪贴板中的图片太大（9000 × 9000 像素），最多可识别 6400 万像素的图片。");
        QTest::newRow("16000 x 4001, too large")
            << "image/png" << pngClaimingSize(QSize(16000, 4001)) << QSize()
            << QStringLiteral(
                   "剪贴板中的图片太大（16000 × 4001 像素），最多可识别 6400 万像素的图片。");
        QTest::newRow("broken image")
            << "image/png" << QByteArrayLiteral("\x89PNG not really") << QSize() << QString();
        QTest::newRow("text only")
            << "text/plain" << QByteArrayLiteral("words") << QSize() << QString();
    }
    void readImage() {
        QFETCH(QString, format);
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QFETCH(QString, error);
        FakeDesktop desktop;
        desktop.pasteboard().setForeignContents({{format, bytes}});
        try {
            const std::optional<QImage> image = ClipboardService::readImage();
            QVERIFY2(error.isEmpty(), "no error");
            QCOMPARE(image.has_value(), size.isValid());
            if (image) {
                QCOMPARE(image->size(), size);
                QCOMPARE(image->pixelColor(size.width() - 1, size.height() - 1), QColor(Qt::red));
            }
        } catch (const ClipboardService::ImageTooLargeError& tooLarge) {
            QCOMPARE(tooLarge.description(), error);
        }
    }
};

QTEST_MAIN(TestClipboardService)
#include "tst_clipboardservice.moc"
