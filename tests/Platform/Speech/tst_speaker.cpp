#include "Platform/Speech/Speaker.h"

#include <QTest>

Q_DECLARE_METATYPE(std::optional<QLocale>)

class TestSpeaker : public QObject {
    Q_OBJECT

private slots:
    void bestLocale_data();
    void bestLocale();
};

void TestSpeaker::bestLocale_data() {
    QTest::addColumn<QStringList>("available");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("expected"); // "" for none

    const QStringList english{"en_GB", "en_US", "de_DE"};
    const QStringList chinese{"zh_TW", "zh_CN", "zh_HK"};
    QTest::newRow("language only: the likely territory") << english << "en"
                                                         << "en_US";
    QTest::newRow("territory given") << english << "en-GB"
                                     << "en_GB";
    QTest::newRow("territory missing: same language") << english << "en-AU"
                                                      << "en_GB";
    QTest::newRow("simplified Chinese") << chinese << "zh-Hans"
                                        << "zh_CN";
    QTest::newRow("traditional Chinese, not the simplified voice") << chinese << "zh-Hant"
                                                                   << "zh_TW";
    QTest::newRow("only one Chinese voice: better than none") << QStringList{"zh_TW"} << "zh-Hans"
                                                              << "zh_TW";
    QTest::newRow("no voice of the language") << english << "ja"
                                              << "";
    QTest::newRow("empty tag") << english << ""
                               << "";
    QTest::newRow("nothing available") << QStringList() << "en"
                                       << "";
}

void TestSpeaker::bestLocale() {
    QFETCH(QStringList, available);
    QFETCH(QString, tag);
    QFETCH(QString, expected);
    QList<QLocale> locales;
    for (const QString& name : available) {
        locales.append(QLocale(name));
    }
    const std::optional<QLocale> chosen = SpeechVoices::bestLocale(locales, tag);
    if (expected.isEmpty()) {
        QCOMPARE(chosen, std::nullopt);
    } else {
        QVERIFY(chosen);
        QCOMPARE(chosen->name(), expected);
    }
}

QTEST_GUILESS_MAIN(TestSpeaker)
#include "tst_speaker.moc"
