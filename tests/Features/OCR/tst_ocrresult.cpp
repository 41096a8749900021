#include "Features/OCR/OCREngineError.h"
#include "Features/OCR/OCRResult.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTest>
#include <QTimeZone>

Q_DECLARE_METATYPE(OCREngineError)

class TestOCRResult : public QObject {
    Q_OBJECT

    static OCRParagraph paragraph(const QString& text, QRectF box, float confidence = 0.9f) {
        return OCRParagraph{text, confidence, box};
    }

private slots:
    void identity_data() {
        QTest::addColumn<QPointF>("origin");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("quarter and half") << QPointF(0.25, 0.5) << "abc"
                                          << "0.25-0.5-abc";
        QTest::newRow("whole numbers") << QPointF(1, 0) << "x"
                                       << "1.0-0.0-x";
        QTest::newRow("shortest round trip") << QPointF(0.1 + 0.2, 0.1) << "t"
                                             << "0.30000000000000004-0.1-t";
        QTest::newRow("third") << QPointF(1.0 / 3.0, 2.0 / 3.0) << "t"
                               << "0.3333333333333333-0.6666666666666666-t";
        QTest::newRow("small stays fixed") << QPointF(0.0001, 0.00012) << "t"
                                           << "0.0001-0.00012-t";
        QTest::newRow("tiny in exponent form") << QPointF(0.00001, 1.5e-7) << "t"
                                               << "1e-05-1.5e-07-t";
        QTest::newRow("negative") << QPointF(-0.5, -2) << "t"
                                  << "-0.5--2.0-t";
        QTest::newRow("large whole") << QPointF(1234567, 100) << "t"
                                     << "1234567.0-100.0-t";
        QTest::newRow("text with dashes and spaces") << QPointF(0.5, 0.5) << " a-b "
                                                     << "0.5-0.5- a-b ";
        QTest::newRow("empty text") << QPointF(0.5, 0.75) << ""
                                    << "0.5-0.75-";
    }

    void identity() {
        QFETCH(QPointF, origin);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(paragraph(text, QRectF(origin, QSizeF(0.3, 0.1))).id(), expected);
    }

    void fullTextJoinsWithLineFeeds() {
        OCRResult result;
        QCOMPARE(result.fullText(), QString());
        result.paragraphs = {paragraph(" first ", QRectF(0, 0.5, 1, 0.5)),
                             paragraph("", QRectF(0, 0.3, 1, 0.2)),
                             paragraph("third\n", QRectF(0, 0, 1, 0.3))};
        QCOMPARE(result.fullText(), QStringLiteral(" first \n\nthird\n"));
    }

    void equalityAndHashCoverEveryField() {
        const OCRParagraph base = paragraph("abc", QRectF(0.1, 0.2, 0.3, 0.4), 0.5f);
        OCRParagraph otherBox = base;
        // Inside QRectF's fuzzy comparison, but a different box.
        otherBox.normalizedBoundingBox.setWidth(0.3 + 1e-15);
        OCRParagraph otherConfidence = base;
        otherConfidence.confidence = 0.51f;
        OCRParagraph otherText = base;
        otherText.text = QStringLiteral("abd");
        QVERIFY(base == paragraph("abc", QRectF(0.1, 0.2, 0.3, 0.4), 0.5f));
        QVERIFY(!(base == otherBox));
        QVERIFY(!(base == otherConfidence));
        QVERIFY(!(base == otherText));
        const QSet<OCRParagraph> set{base, otherBox, otherConfidence, otherText,
                                     paragraph("abc", QRectF(0.1, 0.2, 0.3, 0.4), 0.5f)};
        QCOMPARE(set.size(), 4);

        const QDateTime now = QDateTime::currentDateTimeUtc();
        const OCRResult result{{base}, QStringLiteral("en"), now};
        QVERIFY(result == (OCRResult{{base}, QStringLiteral("en"), now}));
        QVERIFY(!(result == (OCRResult{{base}, std::nullopt, now})));
        QVERIFY(!(result == (OCRResult{{base}, QString(), now})));
        QVERIFY(!(result == (OCRResult{{base}, QStringLiteral("en"), now.addMSecs(1)})));
        QVERIFY(!(result == (OCRResult{{base, base}, QStringLiteral("en"), now})));
        QCOMPARE(qHash(result), qHash(OCRResult{{base}, QStringLiteral("en"), now}));
    }

    void encodesWithFieldNames() {
        const OCRResult result{
            {paragraph("你好", QRectF(0.25, 0.5, 0.5, 0.125), 0.75f)},
            std::nullopt,
            QDateTime(QDate(2001, 1, 1), QTime(0, 1, 0, 500), QTimeZone::utc()),
        };
        const QJsonObject json = result.toJson();
        QCOMPARE(json.keys(), (QStringList{"createdAt", "paragraphs"}));
        QCOMPARE(json.value("createdAt").toDouble(), 60.5);
        const QJsonObject first = json.value("paragraphs").toArray().first().toObject();
        QCOMPARE(first.value("text").toString(), QStringLiteral("你好"));
        QCOMPARE(first.value("confidence").toDouble(), 0.75);
        QCOMPARE(QJsonDocument(first.value("normalizedBoundingBox").toArray())
                     .toJson(QJsonDocument::Compact),
                 QByteArray("[[0.25,0.5],[0.5,0.125]]"));

        QCOMPARE(OCRResult::fromJson(json), result);
        OCRResult withLanguage = result;
        withLanguage.detectedLanguage = QStringLiteral("zh-Hans");
        QCOMPARE(withLanguage.toJson().value("detectedLanguage").toString(),
                 QStringLiteral("zh-Hans"));
        QCOMPARE(OCRResult::fromJson(withLanguage.toJson()), withLanguage);
    }

    void refusesMalformedJson_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("no paragraphs") << QByteArray(R"({"createdAt": 1})");
        QTest::newRow("no date") << QByteArray(R"({"paragraphs": []})");
        QTest::newRow("date as text") << QByteArray(R"({"paragraphs": [], "createdAt": "x"})");
        QTest::newRow("language not text")
            << QByteArray(R"({"paragraphs": [], "createdAt": 1, "detectedLanguage": 3})");
        QTest::newRow("paragraph not an object")
            << QByteArray(R"({"paragraphs": [1], "createdAt": 1})");
        QTest::newRow("box with one pair")
            << QByteArray(R"({"paragraphs": [{"text": "a", "confidence": 1,
                "normalizedBoundingBox": [[0, 0]]}], "createdAt": 1})");
        QTest::newRow("box with text")
            << QByteArray(R"({"paragraphs": [{"text": "a", "confidence": 1,
                "normalizedBoundingBox": [[0, "0"], [1, 1]]}], "createdAt": 1})");
        QTest::newRow("no confidence") << QByteArray(R"({"paragraphs": [{"text": "a",
                "normalizedBoundingBox": [[0, 0], [1, 1]]}], "createdAt": 1})");
    }

    void refusesMalformedJson() {
        QFETCH(QByteArray, json);
        const QJsonDocument document = QJsonDocument::fromJson(json);
        QVERIFY(document.isObject());
        QVERIFY(!OCRResult::fromJson(document.object()));
    }

    void errorDescriptions_data() {
        QTest::addColumn<OCREngineError>("error");
        QTest::addColumn<QString>("expected");
        QTest::newRow("recognition failed")
            << OCREngineError::recognitionFailed(QStringLiteral("图像为空。"))
            << QStringLiteral("文字识别失败\uFF1A图像为空。");
        QTest::newRow("recognition failed, empty text")
            << OCREngineError::recognitionFailed(QString()) << QStringLiteral("文字识别失败\uFF1A");
        QTest::newRow("invalid image")
            << OCREngineError::invalidImage() << QStringLiteral("无法读取截图图像。");
        QTest::newRow("no text") << OCREngineError::noTextFound()
                                 << QStringLiteral("没有在所选区域中识别到文字。");
    }

    void errorDescriptions() {
        QFETCH(OCREngineError, error);
        QFETCH(QString, expected);
        QCOMPARE(error.description(), expected);
        QCOMPARE(describeError(std::make_exception_ptr(error)), expected);
    }
};

QTEST_GUILESS_MAIN(TestOCRResult)
#include "tst_ocrresult.moc"
