#include "Features/Translate/TranslationResult.h"

#include "Services/DeepSeekError.h"

#include <QJsonDocument>
#include <QSet>
#include <QTest>

namespace {

TranslationResult sample() {
    TranslationResult result;
    result.id = QUuid::fromString(QStringLiteral("6f1c2b3a-4d5e-4f60-8a7b-9c0d1e2f3a4b"));
    result.sourceText = QStringLiteral("  Hello,\nworld \n");
    result.translatedText = QStringLiteral("\n 你好，\n世界  ");
    result.sourceLanguage = QStringLiteral("en");
    result.targetLanguage = QStringLiteral("zh-Hans");
    result.createdAt = QDateTime(QDate(2024, 3, 15), QTime(8, 30, 5, 123), Qt::UTC);
    return result;
}

QJsonObject parse(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

class TestTranslationResult : public QObject {
    Q_OBJECT

private slots:
    void encodes() {
        const QJsonObject object = sample().toJson();
        QCOMPARE(object.keys(), (QStringList{"createdAt", "id", "sourceLanguage", "sourceText",
                                             "targetLanguage", "translatedText"}));
        QCOMPARE(object.value("id").toString(),
                 QStringLiteral("6F1C2B3A-4D5E-4F60-8A7B-9C0D1E2F3A4B"));
        QCOMPARE(object.value("createdAt").toString(), QStringLiteral("2024-03-15T08:30:05.123Z"));
        QCOMPARE(object.value("sourceText").toString(), sample().sourceText);

        TranslationResult undetected = sample();
        undetected.sourceLanguage.reset();
        QVERIFY(!undetected.toJson().contains("sourceLanguage"));
    }

    void roundTrips_data() {
        QTest::addColumn<bool>("detected");
        QTest::addColumn<bool>("localTime");
        QTest::newRow("detected, UTC") << true << false;
        QTest::newRow("nothing detected") << false << false;
        QTest::newRow("local time") << true << true;
    }

    void roundTrips() {
        QFETCH(bool, detected);
        QFETCH(bool, localTime);
        TranslationResult original = sample();
        if (!detected) {
            original.sourceLanguage.reset();
        }
        if (localTime) {
            original.createdAt = original.createdAt.toLocalTime();
        }
        const QByteArray json = QJsonDocument(original.toJson()).toJson();
        const TranslationResult decoded =
            TranslationResult::fromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE(decoded, original);
        QCOMPARE(qHash(decoded), qHash(original));
    }

    void decodesNullSourceLanguageAsAbsent() {
        const TranslationResult decoded = TranslationResult::fromJson(
            parse(R"({"id":"6f1c2b3a-4d5e-4f60-8a7b-9c0d1e2f3a4b","sourceText":"a",)"
                  R"("translatedText":"b","sourceLanguage":null,"targetLanguage":"en",)"
                  R"("createdAt":"2024-03-15T08:30:05Z"})"));
        QCOMPARE(decoded.sourceLanguage, std::nullopt);
        QCOMPARE(decoded.createdAt, QDateTime(QDate(2024, 3, 15), QTime(8, 30, 5), Qt::UTC));
    }

    void rejectsBadObjects_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // undefined: the key is removed
        QTest::newRow("no id") << "id" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("id not a UUID") << "id" << QJsonValue("not-a-uuid");
        QTest::newRow("source text a number") << "sourceText" << QJsonValue(3);
        QTest::newRow("no translated text")
            << "translatedText" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("source language a number") << "sourceLanguage" << QJsonValue(7);
        QTest::newRow("no target") << "targetLanguage" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("date not a date") << "createdAt" << QJsonValue("yesterday");
        QTest::newRow("date a number") << "createdAt" << QJsonValue(732000000.0);
    }

    void rejectsBadObjects() {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject object = sample().toJson();
        if (value.isUndefined()) {
            object.remove(key);
        } else {
            object.insert(key, value);
        }
        try {
            TranslationResult::fromJson(object);
            QFAIL("a bad object was decoded");
        } catch (const DeepSeekError& error) {
            QCOMPARE(error.kind(), DeepSeekError::Kind::decoding);
            QVERIFY2(error.description().contains(QStringLiteral("“") + key + QStringLiteral("”")),
                     qPrintable(error.description()));
        }
    }

    void equalityAndHash() {
        const TranslationResult first = sample();
        TranslationResult other = sample();
        QCOMPARE(first, other);
        other.sourceLanguage = QString(); // detected as empty differs from absent
        QVERIFY(!(first == other));
        TranslationResult undetected = sample();
        undetected.sourceLanguage.reset();
        QVERIFY(!(other == undetected));

        const QSet<TranslationResult> set = {first, sample(), other, undetected};
        QCOMPARE(set.size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestTranslationResult)
#include "tst_translationresult.moc"
