#include "Core/Clipboard/ClipboardService.h"
#include "Core/Clipboard/PasteboardSnapshot.h"
#include "Platform/Clipboard/Pasteboard.h"
#include "Platform/PlatformLayers.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

// The snapshot over the real clipboard layer (in-process here; the X11
// round trip is covered by the selection test under Xvfb).
class TestPasteboardSnapshot : public QObject {
    Q_OBJECT

    std::shared_ptr<Pasteboard> m_pasteboard;

private slots:
    void init() {
        m_pasteboard = makeQtPasteboard();
        PlatformLayers::setPasteboard(m_pasteboard);
        QGuiApplication::clipboard()->clear();
    }
    void cleanup() {
        PlatformLayers::setPasteboard(nullptr);
        m_pasteboard.reset();
    }

    void restoresEveryFormatByteForByte() {
        QByteArray binary;
        for (int i = 255; i >= 0; --i) {
            binary.append(char(i));
        }
        auto* contents = new QMimeData;
        contents->setData(QStringLiteral("text/plain"), QByteArrayLiteral("plain"));
        contents->setData(QStringLiteral("text/html"), QByteArrayLiteral("<i>rich</i>"));
        contents->setData(QStringLiteral("application/x-zelto-test"), binary);
        QGuiApplication::clipboard()->setMimeData(contents);

        const PasteboardSnapshot snapshot(*m_pasteboard);
        QCOMPARE(snapshot.entries().size(), 3);

        const qint64 before = m_pasteboard->changeCount();
        m_pasteboard->writeText(QStringLiteral("borrowed"));
        QCOMPARE(m_pasteboard->text(), std::optional<QString>(QStringLiteral("borrowed")));
        snapshot.restore(*m_pasteboard);
        QCOMPARE(m_pasteboard->changeCount(), before + 2);

        const QMimeData* restored = QGuiApplication::clipboard()->mimeData();
        QCOMPARE(restored->formats(),
                 (QStringList{QStringLiteral("text/plain"), QStringLiteral("text/html"),
                              QStringLiteral("application/x-zelto-test")}));
        QCOMPARE(restored->data(QStringLiteral("text/plain")), QByteArrayLiteral("plain"));
        QCOMPARE(restored->data(QStringLiteral("text/html")), QByteArrayLiteral("<i>rich</i>"));
        QCOMPARE(restored->data(QStringLiteral("application/x-zelto-test")), binary);
    }

    void emptyClipboardStaysEmpty() {
        const PasteboardSnapshot snapshot(*m_pasteboard);
        QVERIFY(snapshot.isEmpty());
        m_pasteboard->writeText(QStringLiteral("borrowed"));
        snapshot.restore(*m_pasteboard);
        QVERIFY(m_pasteboard->formats().isEmpty());
        QCOMPARE(m_pasteboard->text(), std::nullopt);
    }

    void ownReadsAreNotServedRequests() {
        m_pasteboard->writeText(QStringLiteral("ours"));
        const PasteboardSnapshot snapshot(*m_pasteboard);
        QCOMPARE(snapshot.entries().size(), 1);
        QCOMPARE(m_pasteboard->servedRequestCount(), 0);
        // Anyone else reading what we hold is a request.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ours"));
        QVERIFY(m_pasteboard->servedRequestCount() > 0);
    }

    void readImage_data() {
        QTest::addColumn<bool>("withImage");
        QTest::newRow("text only") << false;
        QTest::newRow("image") << true;
    }
    void readImage() {
        QFETCH(bool, withImage);
        QImage image(37, 21, QImage::Format_RGB32);
        image.fill(Qt::white);
        image.setPixel(3, 4, qRgb(200, 10, 30));
        if (withImage) {
            QGuiApplication::clipboard()->setImage(image);
        } else {
            QGuiApplication::clipboard()->setText(QStringLiteral("just text"));
        }
        const std::optional<QImage> read = ClipboardService::readImage();
        QCOMPARE(read.has_value(), withImage);
        if (withImage) {
            QCOMPARE(read->size(), image.size());
            QCOMPARE(read->pixel(3, 4), qRgb(200, 10, 30));
        }
    }
};

QTEST_MAIN(TestPasteboardSnapshot)
#include "tst_pasteboardsnapshot.moc"
