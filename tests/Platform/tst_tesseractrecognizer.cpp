#include "Platform/TextRecognition/TesseractRecognizer.h"

#include "support/RenderedText.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <thread>

// The recogniser against text rendered with the Noto fonts: each of the five
// languages and mixed Chinese/English, three lines per image, 12 to 28 px,
// black on white and light on dark.
class TestTesseractRecognizer : public QObject {
    Q_OBJECT

    std::unique_ptr<TextRecognizer> m_recognizer;
    // The same recogniser restricted to one model: what the best single
    // language would have read.
    std::map<QString, std::unique_ptr<TextRecognizer>> m_single;

    static QString joined(const QList<RecognizedLine>& lines) {
        QStringList texts;
        for (const RecognizedLine& line : lines) {
            texts.append(line.text);
        }
        return texts.join(QLatin1Char('\n'));
    }

    // Character error rates measured over the whole fixture set (largest
    // value per language), with a margin of about one character per page:
    // en 0, zh-Hans 0, zh-Hant 0.021, ja 0.018, ko 0, mixed 0.048.
    static double errorBound(const QString& language) {
        static const QHash<QString, double> bounds{
            {QStringLiteral("en"), 0.02},       {QStringLiteral("zh-Hans"), 0.025},
            {QStringLiteral("zh-Hant"), 0.045}, {QStringLiteral("ja"), 0.04},
            {QStringLiteral("ko"), 0.025},      {QStringLiteral("mixed"), 0.07},
        };
        return bounds.value(language);
    }

private slots:
    void initTestCase() {
        const QStringList languages{"zh-Hans", "zh-Hant", "en-US", "ja-JP", "ko-KR"};
        m_recognizer = makeTesseractRecognizer(languages);
        for (const QString& language : languages) {
            m_single[language] = makeTesseractRecognizer({language});
        }
    }

    void renderedText_data() {
        QTest::addColumn<int>("sample");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("dark");
        const QList<RenderedText::Sample>& samples = RenderedText::samples();
        for (int i = 0; i < samples.size(); ++i) {
            for (int pixelSize : {12, 16, 20, 28}) {
                for (bool dark : {false, true}) {
                    QTest::addRow("%s %d px %s", qPrintable(samples[i].language), pixelSize,
                                  dark ? "dark" : "light")
                        << i << pixelSize << dark;
                }
            }
        }
    }

    void renderedText() {
        QFETCH(int, sample);
        QFETCH(int, pixelSize);
        QFETCH(bool, dark);
        const RenderedText::Sample& text = RenderedText::samples()[sample];
        const RenderedText::Page page =
            RenderedText::render(text.lines, text.family, pixelSize, dark);
        const QImage original = page.image;

        const QList<RecognizedLine> lines = m_recognizer->recognize(page.image);
        const QString expected = text.lines.join(QLatin1Char('\n'));
        const double errorRate = RenderedText::characterErrorRate(expected, joined(lines));
        QVERIFY2(errorRate <= errorBound(text.language),
                 qPrintable(QStringLiteral("CER %1 for: %2").arg(errorRate).arg(joined(lines))));

        double bestSingle = 1e9;
        QString bestLanguage;
        for (const auto& [language, single] : m_single) {
            const double rate =
                RenderedText::characterErrorRate(expected, joined(single->recognize(page.image)));
            if (rate < bestSingle) {
                bestSingle = rate;
                bestLanguage = language;
            }
        }
        QVERIFY2(errorRate <= bestSingle + 1e-9,
                 qPrintable(QStringLiteral("CER %1, but %2 alone reads %3")
                                .arg(errorRate)
                                .arg(bestLanguage)
                                .arg(bestSingle)));

        // One paragraph per drawn line, top to bottom, each box around its
        // line in the original image's pixels (the lines are read enlarged).
        QCOMPARE(lines.size(), page.lineRects.size());
        const double width = original.width();
        const double height = original.height();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QRectF box = lines[i].normalizedBox;
            const QRectF pixels(box.x() * width, (1.0 - box.y() - box.height()) * height,
                                box.width() * width, box.height() * height);
            const QRectF drawn = page.lineRects[i];
            QVERIFY2(drawn.adjusted(-3, -3, 3, 3).contains(pixels) &&
                         pixels.width() >= 0.9 * drawn.width() &&
                         pixels.height() >= 0.5 * drawn.height(),
                     qPrintable(QStringLiteral("line %1: box %2,%3 %4x%5, drawn %6,%7 %8x%9")
                                    .arg(i)
                                    .arg(pixels.x())
                                    .arg(pixels.y())
                                    .arg(pixels.width())
                                    .arg(pixels.height())
                                    .arg(drawn.x())
                                    .arg(drawn.y())
                                    .arg(drawn.width())
                                    .arg(drawn.height())));
            QVERIFY(lines[i].confidence > 0.5f && lines[i].confidence <= 1.0f);
        }
        QCOMPARE(page.image, original);
    }

    void imagesWithoutText_data() {
        QTest::addColumn<QImage>("image");
        QImage white(400, 120, QImage::Format_RGB32);
        white.fill(Qt::white);
        QImage dark(400, 120, QImage::Format_RGB32);
        dark.fill(QColor(30, 30, 34));
        QImage transparent(400, 120, QImage::Format_ARGB32);
        transparent.fill(Qt::transparent);
        QImage tiny(1, 1, QImage::Format_RGB32);
        tiny.fill(Qt::white);
        QTest::newRow("white") << white;
        QTest::newRow("dark") << dark;
        QTest::newRow("transparent") << transparent;
        QTest::newRow("one pixel") << tiny;
    }

    void imagesWithoutText() {
        QFETCH(QImage, image);
        QCOMPARE(joined(m_recognizer->recognize(image)).trimmed(), QString());
    }

    // Light text on a transparent ground (a clipboard image meant for a dark
    // page) must not vanish on the white a plain conversion would give it.
    void lightTextOnTransparentGround() {
        const RenderedText::Sample& english = RenderedText::samples().front();
        QImage image(520, 60, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QFont font(english.family);
        font.setPixelSize(20);
        painter.setFont(font);
        painter.setPen(QColor(240, 240, 240));
        painter.drawText(image.rect().adjusted(10, 0, 0, 0), Qt::AlignVCenter, english.lines[0]);
        painter.end();
        QCOMPARE(joined(m_recognizer->recognize(image)), english.lines[0]);
    }

    // The recognition stays on the thread that asks for it: Tesseract's own
    // OpenMP teams, whose threads spin while they wait for each other, made
    // a recognition crawl for seconds to minutes on a busy machine.
    void recognitionStartsNoThreadsOfItsOwn() {
        const auto threadCount = [] {
            return QDir(QStringLiteral("/proc/self/task"))
                .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                .size();
        };
        const RenderedText::Sample& sample = RenderedText::samples().front();
        const QImage page = RenderedText::render(sample.lines, sample.family, 20, false).image;
        qsizetype before = 0;
        qsizetype during = 0;
        QString text;
        // A thread of its own: it has no OpenMP team from earlier tests.
        std::thread reader([&] {
            before = threadCount();
            text = joined(m_recognizer->recognize(page));
            during = threadCount();
        });
        reader.join();
        QCOMPARE(text, sample.lines.join(QLatin1Char('\n')));
        QCOMPARE(during, before);
    }

    void nullImageFails() {
        try {
            m_recognizer->recognize(QImage());
            QFAIL("a null image was read");
        } catch (const TextRecognizer::Failure& failure) {
            QVERIFY(!failure.message.isEmpty());
        }
    }

    void missingDataFails() {
        QTemporaryDir empty;
        try {
            makeTesseractRecognizer({"zh-Hans", "en-US"}, empty.path());
            QFAIL("loaded without trained data");
        } catch (const TextRecognizer::Failure& failure) {
            QVERIFY2(failure.message.contains(QLatin1String("chi_sim")) &&
                         failure.message.contains(QLatin1String("eng")),
                     qPrintable(failure.message));
        }
        try {
            makeTesseractRecognizer({"fr-FR"});
            QFAIL("loaded a language without a model");
        } catch (const TextRecognizer::Failure& failure) {
            QVERIFY(failure.message.contains(QLatin1String("fr-FR")));
        }
    }

    // A language without a model is left out; the others still read.
    void unknownLanguageIsLeftOut() {
        const auto recognizer = makeTesseractRecognizer({"fr-FR", "en-US"});
        const RenderedText::Sample& english = RenderedText::samples().front();
        const RenderedText::Page page =
            RenderedText::render({english.lines[0]}, english.family, 20, false);
        QCOMPARE(joined(recognizer->recognize(page.image)), english.lines[0]);
    }

    void modelNames_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("model"); // empty: none
        QTest::newRow("zh-Hans") << "zh-Hans"
                                 << "chi_sim";
        QTest::newRow("zh-Hant") << "zh-Hant"
                                 << "chi_tra";
        QTest::newRow("zh-CN") << "zh-CN"
                               << "chi_sim";
        QTest::newRow("zh-TW") << "zh-TW"
                               << "chi_tra";
        QTest::newRow("zh-Hans-HK") << "zh-Hans-HK"
                                    << "chi_sim";
        QTest::newRow("zh") << "zh"
                            << "chi_sim";
        QTest::newRow("en-US") << "en-US"
                               << "eng";
        QTest::newRow("en_GB") << "en_GB"
                               << "eng";
        QTest::newRow("ja-JP") << "ja-JP"
                               << "jpn";
        QTest::newRow("ko-KR") << "ko-KR"
                               << "kor";
        QTest::newRow("fr-FR") << "fr-FR"
                               << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void modelNames() {
        QFETCH(QString, language);
        QFETCH(QString, model);
        QCOMPARE(TesseractText::modelName(language).value_or(QString()), model);
    }

    void joinCJK_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Han") << "今 天 天 气"
                             << "今天天气";
        QTest::newRow("kana and kanji") << "東京 の 天気 は"
                                        << "東京の天気は";
        QTest::newRow("punctuation") << "很 好 ， 我们 。"
                                     << "很好，我们。";
        QTest::newRow("several spaces") << "中   文"
                                        << "中文";
        QTest::newRow("Latin kept") << "The quick  brown fox"
                                    << "The quick  brown fox";
        QTest::newRow("Han beside Latin") << "使用 Python 和 Qt 开发"
                                          << "使用 Python 和 Qt 开发";
        QTest::newRow("Korean words") << "오늘은 날씨가 좋아서"
                                      << "오늘은 날씨가 좋아서";
        QTest::newRow("digits") << "版本 2.4 支持"
                                << "版本 2.4 支持";
        QTest::newRow("edges") << " 中 文 "
                               << " 中文 ";
        QTest::newRow("ideographic full stop then Han") << "。 好"
                                                        << "。好";
    }

    void joinCJK() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(TesseractText::joinCJK(text), expected);
    }
};

QTEST_MAIN(TestTesseractRecognizer)
#include "tst_tesseractrecognizer.moc"
