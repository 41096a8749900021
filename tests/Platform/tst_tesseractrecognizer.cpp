#include "Platform/TextRecognition/ChineseVariants.h"
#include "Platform/TextRecognition/TesseractRecognizer.h"

#include "support/RenderedText.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <map>
#include <thread>

// The recogniser against text rendered with the Noto fonts: each of the five
// languages and mixed Chinese/English, three lines per image, 12 to 28 px,
// black on white and light on dark; screens full of English with Simplified
// or with Traditional Chinese; the Chinese lines one by one.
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

    struct SingleModel {
        QString language;
        double errorRate = 0;
    };

    // The single model that reads the image best.
    SingleModel bestSingleModel(const QString& expected, const QImage& image) {
        SingleModel best{QString(), 1e9};
        for (const auto& [language, single] : m_single) {
            const double rate =
                RenderedText::characterErrorRate(expected, joined(single->recognize(image)));
            if (rate < best.errorRate) {
                best = {language, rate};
            }
        }
        return best;
    }

    // What is wrong with a reading of the image: an error rate above the
    // bound, or above the best single model's; empty for nothing.
    QString accuracyFault(const QString& expected, const QString& read, const QImage& image,
                          double bound) {
        const double errorRate = RenderedText::characterErrorRate(expected, read);
        if (errorRate > bound) {
            return QStringLiteral("CER %1 for: %2").arg(errorRate).arg(read);
        }
        const SingleModel best = bestSingleModel(expected, image);
        if (errorRate > best.errorRate + 1e-9) {
            return QStringLiteral("CER %1, but %2 alone reads %3")
                .arg(errorRate)
                .arg(best.language)
                .arg(best.errorRate);
        }
        return {};
    }

    // The characters of text that belong to the other form of Chinese.
    static QString otherForm(const QString& text, bool traditional) {
        QString found;
        for (const char32_t character : text.toUcs4()) {
            const auto pair = ChineseVariants::pairOf(character);
            if (pair && character == (traditional ? pair->simplified : pair->traditional)) {
                found += QString::fromUcs4(&character, 1);
            }
        }
        return found;
    }

    // A short line of Chinese in the font, and where its middle character
    // was drawn (the whole em square of the line's glyphs).
    struct DrawnGlyph {
        QImage line;
        QRect glyph;
    };

    static DrawnGlyph drawGlyph(char32_t character, const QString& family, int pixelSize) {
        QFont font(family);
        font.setPixelSize(pixelSize);
        const QFontMetrics metrics(font);
        const QString before = QStringLiteral("我们");
        const QString text = before + QString::fromUcs4(&character, 1) + QStringLiteral("的人");
        QImage line(metrics.horizontalAdvance(text) + 2 * pixelSize, 2 * pixelSize,
                    QImage::Format_Grayscale8);
        line.fill(255);
        QPainter painter(&line);
        painter.setFont(font);
        painter.setPen(QColor(20, 20, 20));
        const int baseline = pixelSize + metrics.ascent() / 2;
        painter.drawText(pixelSize, baseline, text);
        painter.end();
        // The ideographic em square sits on the base line, 0.88 of it above.
        const int left = pixelSize + metrics.horizontalAdvance(before);
        const int top = baseline - int(0.88 * pixelSize);
        return {line, QRect(left, top, pixelSize, int(0.92 * pixelSize))};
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
        const QString fault =
            accuracyFault(expected, joined(lines), page.image, errorBound(text.language));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));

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

    // What a framed button, a price or a heading holds: one word, a number,
    // one or two CJK characters, alone and above a line of text.
    void shortLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("aboveText");
        const QList<std::pair<QString, QString>> lines{
            {QStringLiteral("OK"), QStringLiteral("Noto Sans")},
            {QStringLiteral("Settings"), QStringLiteral("Noto Sans")},
            {QStringLiteral("42"), QStringLiteral("Noto Sans")},
            {QStringLiteral("2025"), QStringLiteral("Noto Sans")},
            {QStringLiteral("3.14"), QStringLiteral("Noto Sans")},
            {QStringLiteral("好"), QStringLiteral("Noto Sans CJK SC")},
            {QStringLiteral("设置"), QStringLiteral("Noto Sans CJK SC")},
            {QStringLiteral("確定"), QStringLiteral("Noto Sans CJK TC")},
            {QStringLiteral("はい"), QStringLiteral("Noto Sans CJK JP")},
            {QStringLiteral("확인"), QStringLiteral("Noto Sans CJK KR")},
        };
        for (const auto& [text, family] : lines) {
            for (const int pixelSize : {14, 20, 28}) {
                for (const bool dark : {false, true}) {
                    for (const bool aboveText : {false, true}) {
                        QTest::addRow("%s %d px %s%s", qPrintable(text), pixelSize,
                                      dark ? "dark" : "light", aboveText ? " above text" : "")
                            << text << family << pixelSize << dark << aboveText;
                    }
                }
            }
        }
    }

    void shortLines() {
        QFETCH(QString, text);
        QFETCH(QString, family);
        QFETCH(int, pixelSize);
        QFETCH(bool, dark);
        QFETCH(bool, aboveText);
        QStringList lines{text};
        if (aboveText) {
            lines.append(RenderedText::samples().front().lines.front());
        }
        const RenderedText::Page page = RenderedText::render(lines, family, pixelSize, dark);
        QCOMPARE(joined(m_recognizer->recognize(page.image)), lines.join(QLatin1Char('\n')));
    }

    // Rules and borders drawn with text, as pages and dialogs draw them:
    // the text comes back, and nothing of the lines.
    void rulesAndBordersAroundText_data() {
        QTest::addColumn<QString>("drawing");
        QTest::addColumn<int>("sample");
        QTest::addColumn<bool>("dark");
        for (const char* drawing : {"rule between lines", "rule above and below", "boxed",
                                    "underlined", "border at the left", "border beside the text"}) {
            for (const int sample : {0, 1, 2}) {
                for (const bool dark : {false, true}) {
                    QTest::addRow("%s, %s %s", drawing,
                                  qPrintable(RenderedText::samples()[sample].language),
                                  dark ? "dark" : "light")
                        << QString::fromLatin1(drawing) << sample << dark;
                }
            }
        }
    }

    void rulesAndBordersAroundText() {
        QFETCH(QString, drawing);
        QFETCH(int, sample);
        QFETCH(bool, dark);
        const RenderedText::Sample& text = RenderedText::samples()[sample];
        const QStringList lines = text.lines.mid(0, 2);
        QFont font(text.family);
        font.setPixelSize(18);
        font.setUnderline(drawing == QLatin1String("underlined"));
        const QFontMetrics metrics(font);
        int width = 0;
        for (const QString& line : lines) {
            width = std::max(width, metrics.horizontalAdvance(line));
        }
        constexpr int margin = 30;
        constexpr int pitch = 44;
        QImage image(width + 2 * margin, int(lines.size()) * pitch + 2 * margin,
                     QImage::Format_RGB32);
        const QColor ink = dark ? QColor(220, 220, 224) : QColor(30, 30, 34);
        image.fill(dark ? QColor(32, 32, 36) : QColor(Qt::white));
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(ink);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            painter.drawText(QRect(margin, margin + int(i) * pitch, width, pitch),
                             Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
        }
        painter.setPen(QPen(ink, 1));
        const int right = image.width() - margin / 2;
        const int bottom = image.height() - margin / 2;
        if (drawing == QLatin1String("rule between lines")) {
            painter.drawLine(margin / 2, margin + pitch, right, margin + pitch);
        } else if (drawing == QLatin1String("rule above and below")) {
            painter.drawLine(margin / 2, margin / 2, right, margin / 2);
            painter.drawLine(margin / 2, bottom, right, bottom);
        } else if (drawing == QLatin1String("boxed")) {
            painter.drawRect(QRect(QPoint(margin / 2, margin / 2), QPoint(right, bottom)));
        } else if (drawing == QLatin1String("border at the left")) {
            painter.drawLine(margin / 2, 0, margin / 2, image.height());
        } else if (drawing == QLatin1String("border beside the text")) {
            // A terminal's text, a few pixels from the window's border.
            painter.drawLine(margin - 3, 0, margin - 3, image.height());
            painter.drawLine(margin + width + 3, 0, margin + width + 3, image.height());
        }
        painter.end();
        QCOMPARE(joined(m_recognizer->recognize(image)), lines.join(QLatin1Char('\n')));
    }

    // Captures of a terminal (xterm under openbox, DejaVu Sans Mono) at the
    // text, and framed past its border and through its title bar: lines at
    // a terminal's pitch, a few pixels from the border, the cursor as a
    // filled block below. The lines above and below reach into each line's
    // margins, and digits next to them were misread ("2624-03"); beside a
    // dark terminal the lighter desktop's edge was read as "|" or "‘".
    void terminalCaptures_data() {
        QTest::addColumn<QString>("file");
        for (const char* file :
             {"xterm-10pt-light-20px-past", "xterm-11pt-dark-20px-past", "xterm-12pt-dark-content",
              "xterm-13pt-dark-7px-past", "xterm-13pt-light-content", "xterm-13pt-light-20px-past",
              "xterm-13pt-light-title-bar", "xterm-16pt-light-20px-past"}) {
            QTest::newRow(file) << QString::fromLatin1(file);
        }
    }

    void terminalCaptures() {
        QFETCH(QString, file);
        const QImage image(
            QStringLiteral(ZELTO_TEST_SOURCE_DIR "/Platform/terminal/%1.png").arg(file));
        QVERIFY(!image.isNull());
        QCOMPARE(joined(m_recognizer->recognize(image)),
                 QStringLiteral("Please restart the application after the update.\n"
                                "Invoice 2024-03: total $1,280.50 due on Friday\n"
                                "The quick brown fox jumps over the lazy dog."));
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

    // The recognition reads on the thread that asks for it and on at most two
    // more per model (one per copy), never on Tesseract's own OpenMP teams,
    // whose threads spin while they wait for each other: they made a
    // recognition crawl for seconds to minutes on a busy machine.
    void tesseractStartsNoThreadsOfItsOwn() {
        const auto threadCount = [] {
            return QDir(QStringLiteral("/proc/self/task"))
                .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                .size();
        };
        const RenderedText::Sample& sample = RenderedText::samples().front();
        const QImage page = RenderedText::render(sample.lines, sample.family, 20, false).image;
        // A recogniser with one model, and a thread, of their own: no
        // threads or OpenMP teams from earlier tests.
        const auto recognizer = makeTesseractRecognizer({QStringLiteral("en-US")});
        qsizetype before = 0;
        qsizetype during = 0;
        QString text;
        std::thread reader([&] {
            before = threadCount();
            text = joined(recognizer->recognize(page));
            during = threadCount();
        });
        reader.join();
        QCOMPARE(text, sample.lines.join(QLatin1Char('\n')));
        QVERIFY2(during - before <= 2,
                 qPrintable(QStringLiteral("%1 threads more").arg(during - before)));
    }

    // After a rest the recogniser lets go of the second copies a dense
    // block loaded, of its reading threads and of the Japanese and Korean
    // models; the next page, which loads them again, reads exactly the same.
    void releasedMemoryIsLoadedAgain_data() {
        QTest::addColumn<QImage>("page");
        QTest::addColumn<bool>("dense");
        QTest::newRow("dense block") << RenderedText::renderDense(false).image << true;
        for (const RenderedText::Sample& sample : RenderedText::samples()) {
            if (sample.language == QLatin1String("ja") || sample.language == QLatin1String("ko")) {
                QTest::newRow(qPrintable(sample.language))
                    << RenderedText::render(sample.lines, sample.family, 20, false).image << false;
            }
        }
    }

    void releasedMemoryIsLoadedAgain() {
        QFETCH(QImage, page);
        QFETCH(bool, dense);
        const auto threadCount = [] {
            // Qt scales and converts large images on threads of its global
            // pool, which end by themselves; only the recogniser's count.
            QThreadPool::globalInstance()->waitForDone();
            return QDir(QStringLiteral("/proc/self/task"))
                .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                .size();
        };
        const auto recognizer =
            makeTesseractRecognizer({"zh-Hans", "zh-Hant", "en-US", "ja-JP", "ko-KR"});
        const qsizetype before = threadCount();
        const QList<RecognizedLine> first = recognizer->recognize(page);
        if (dense) {
            QVERIFY2(threadCount() > before,
                     qPrintable(QStringLiteral("%1 threads").arg(threadCount())));
        }
        recognizer->releaseIdleMemory();
        // At most: threads of Qt's pool that ran earlier tests may end meanwhile.
        QVERIFY2(
            threadCount() <= before,
            qPrintable(QStringLiteral("%1 threads, %2 before").arg(threadCount()).arg(before)));
        const QList<RecognizedLine> second = recognizer->recognize(page);
        QCOMPARE(joined(second), joined(first));
        QCOMPARE(second.size(), first.size());
        for (qsizetype i = 0; i < first.size(); ++i) {
            QCOMPARE(second[i].normalizedBox, first[i].normalizedBox);
            QCOMPARE(second[i].confidence, first[i].confidence);
        }
        recognizer->releaseIdleMemory();
        recognizer->releaseIdleMemory();
        QCOMPARE(joined(recognizer->recognize(page)), joined(first));
    }

    // A model let go of at a rest whose data has been removed since: its
    // lines are left to the other models (whose weak readings of Japanese
    // are dropped), nothing waits for it, and the other models still read.
    void modelWhoseDataWentIsLeftOut() {
        QTemporaryDir data;
        const QString system = QStringLiteral("/usr/share/tesseract-ocr/5/tessdata/");
        for (const QString& model : {QStringLiteral("eng"), QStringLiteral("jpn")}) {
            const QString file = model + QStringLiteral(".traineddata");
            QVERIFY(QFile::copy(system + file, data.filePath(file)));
        }
        const auto recognizer = makeTesseractRecognizer({"en-US", "ja-JP"}, data.path());
        const RenderedText::Sample& english = RenderedText::samples()[0];
        const RenderedText::Sample& japanese = RenderedText::samples()[3];
        const QImage englishPage =
            RenderedText::render(english.lines, english.family, 20, false).image;
        const QImage japanesePage =
            RenderedText::render(japanese.lines, japanese.family, 20, false).image;
        QCOMPARE(joined(recognizer->recognize(japanesePage)), japanese.lines.join('\n'));
        recognizer->releaseIdleMemory();
        QVERIFY(QFile::remove(data.filePath(QStringLiteral("jpn.traineddata"))));
        QVERIFY(joined(recognizer->recognize(japanesePage)) != japanese.lines.join('\n'));
        QCOMPARE(joined(recognizer->recognize(englishPage)), english.lines.join('\n'));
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

    // A screen of release notes, English lines between Chinese ones at four
    // sizes; the Simplified lines include ones that both Chinese models read
    // confidently, which once came back in Traditional characters.
    void denseBlocks_data() {
        QTest::addColumn<bool>("traditional");
        QTest::addColumn<double>("bound");
        // Measured: Simplified 0.0031 (辨 read as 辩 twice, as the
        // Simplified model alone reads it), Traditional 0.0047; bounds about
        // one character above.
        QTest::newRow("English and Simplified") << false << 0.005;
        QTest::newRow("English and Traditional") << true << 0.0065;
    }

    void denseBlocks() {
        QFETCH(bool, traditional);
        QFETCH(double, bound);
        const RenderedText::Page page = RenderedText::renderDense(traditional);
        const QString expected = RenderedText::denseLines(traditional).join(QLatin1Char('\n'));
        const QList<RecognizedLine> lines = m_recognizer->recognize(page.image);
        const QString read = joined(lines);
        QCOMPARE(otherForm(read, traditional), QString());
        const QString fault = accuracyFault(expected, read, page.image, bound);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(lines.size(), page.lineRects.size());
    }

    // A line by itself holds few of the characters that tell the two forms
    // apart; it still comes back in its own.
    void chineseLineAlone_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("traditional");
        QTest::addColumn<int>("pixelSize");
        for (const bool traditional : {false, true}) {
            const QStringList lines = RenderedText::denseLines(traditional);
            for (qsizetype i = 1; i < lines.size(); i += 2) {
                for (const int pixelSize : {12, 28}) {
                    QTest::addRow("%s %lld, %d px", traditional ? "Traditional" : "Simplified",
                                  static_cast<long long>(i / 2), pixelSize)
                        << lines[i] << traditional << pixelSize;
                }
            }
        }
    }

    void chineseLineAlone() {
        QFETCH(QString, text);
        QFETCH(bool, traditional);
        QFETCH(int, pixelSize);
        const RenderedText::Page page = RenderedText::render(
            {text},
            traditional ? QStringLiteral("Noto Sans CJK TC") : QStringLiteral("Noto Sans CJK SC"),
            pixelSize, false);
        const QString read = joined(m_recognizer->recognize(page.image));
        QVERIFY2(otherForm(read, traditional).isEmpty(), qPrintable(read));
        // As accurate as the model of the line's own form by itself.
        const double errorRate = RenderedText::characterErrorRate(text, read);
        const QString own = traditional ? QStringLiteral("zh-Hant") : QStringLiteral("zh-Hans");
        const double alone =
            RenderedText::characterErrorRate(text, joined(m_single[own]->recognize(page.image)));
        QVERIFY2(errorRate <= alone + 1e-9,
                 qPrintable(QStringLiteral("CER %1, the model alone %2: %3")
                                .arg(errorRate)
                                .arg(alone)
                                .arg(read)));
    }

    void variantPairs_data() {
        QTest::addColumn<QString>("character");
        QTest::addColumn<QString>("simplified"); // empty: no pair
        QTest::addColumn<QString>("traditional");
        QTest::newRow("Simplified 设") << "设"
                                       << "设"
                                       << "設";
        QTest::newRow("Traditional 設") << "設"
                                        << "设"
                                        << "設";
        QTest::newRow("Simplified 团") << "团"
                                       << "团"
                                       << "團";
        QTest::newRow("Traditional 網") << "網"
                                        << "网"
                                        << "網";
        QTest::newRow("Simplified 复") << "复"
                                       << "复"
                                       << "復";
        QTest::newRow("alike in both") << "中"
                                       << ""
                                       << "";
        QTest::newRow("后 is also Traditional") << "后"
                                                << ""
                                                << "";
        QTest::newRow("干 is also Traditional") << "干"
                                                << ""
                                                << "";
        QTest::newRow("glyphs too alike") << "温"
                                          << ""
                                          << "";
        QTest::newRow("Latin") << "A"
                               << ""
                               << "";
        QTest::newRow("kana") << "の"
                              << ""
                              << "";
        QTest::newRow("outside the BMP") << "😀"
                                         << ""
                                         << "";
    }

    void variantPairs() {
        QFETCH(QString, character);
        QFETCH(QString, simplified);
        QFETCH(QString, traditional);
        const auto pair = ChineseVariants::pairOf(character.toUcs4().front());
        QCOMPARE(pair ? QString::fromUcs4(&pair->simplified, 1) : QString(), simplified);
        QCOMPARE(pair ? QString::fromUcs4(&pair->traditional, 1) : QString(), traditional);
    }

    void inForm_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("traditional");
        QTest::addColumn<QString>("written");
        QTest::newRow("a stray Simplified character")
            << "團隊怀謝所有回報問題" << true << "團隊懷謝所有回報問題";
        QTest::newRow("a stray Traditional character") << "设置網络" << false << "设置网络";
        QTest::newRow("characters of both forms kept")
            << "皇后 干杯 后面" << true << "皇后 干杯 后面";
        QTest::newRow("Latin, kana and punctuation")
            << "Qt 6，の設定。" << false << "Qt 6，の设定。";
        QTest::newRow("empty") << "" << true << "";
    }

    void inForm() {
        QFETCH(QString, text);
        QFETCH(bool, traditional);
        QFETCH(QString, written);
        QCOMPARE(ChineseVariants::inForm(text, traditional ? ChineseVariants::Variant::traditional
                                                           : ChineseVariants::Variant::simplified),
                 written);
    }

    // The drawn glyph matches its own form clearly better, in a font other
    // than the one the forms are rendered in too, and where the model put
    // the glyph a little off.
    void glyphMatchesItsForm_data() {
        QTest::addColumn<QString>("pair");
        QTest::addColumn<bool>("drawnTraditional");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<double>("offset"); // of the glyph's centre, in ems
        const QStringList pairs{"设設", "团團", "网網", "这這", "会會", "门門", "发發", "么麼"};
        for (const QString& pair : pairs) {
            for (const bool traditional : {false, true}) {
                for (const QString& style : {QStringLiteral("Sans"), QStringLiteral("Serif")}) {
                    const QString family =
                        QStringLiteral("Noto %1 CJK %2")
                            .arg(style, traditional ? QStringLiteral("TC") : QStringLiteral("SC"));
                    for (const double offset : {0.0, 0.4}) {
                        QTest::addRow("%s %s %s %.1f", qPrintable(pair.at(traditional ? 1 : 0)),
                                      traditional ? "Traditional" : "Simplified", qPrintable(style),
                                      offset)
                            << pair << traditional << family << (style == "Sans" ? 18 : 26)
                            << offset;
                    }
                }
            }
        }
    }

    void glyphMatchesItsForm() {
        QFETCH(QString, pair);
        QFETCH(bool, drawnTraditional);
        QFETCH(QString, family);
        QFETCH(int, pixelSize);
        QFETCH(double, offset);
        const QList<uint> forms = pair.toUcs4();
        const auto known = ChineseVariants::pairOf(forms[0]);
        QVERIFY(known);
        QCOMPARE(known->traditional, char32_t(forms[1]));
        const DrawnGlyph drawn = drawGlyph(forms[drawnTraditional ? 1 : 0], family, pixelSize);
        const QRect placed = drawn.glyph.translated(int(offset * pixelSize), 0);
        const auto match = ChineseVariants::matchGlyph(drawn.line, placed, *known,
                                                       ChineseVariants::Outlines({*known}));
        QVERIFY(match);
        const double lead = drawnTraditional ? match->traditional - match->simplified
                                             : match->simplified - match->traditional;
        QVERIFY2(lead > 0.05, qPrintable(QStringLiteral("Simplified %1, Traditional %2")
                                             .arg(match->simplified)
                                             .arg(match->traditional)));
        QCOMPARE(ChineseVariants::votesOf({*match}).traditional, drawnTraditional ? 1 : 0);
    }

    void glyphsTooSmallOrUnreadable() {
        const ChineseVariants::Pair pair{U'设', U'設'};
        const ChineseVariants::Outlines outlines({pair});
        const DrawnGlyph drawn = drawGlyph(U'设', QStringLiteral("Noto Sans CJK SC"), 18);
        QVERIFY(ChineseVariants::matchGlyph(drawn.line, drawn.glyph, pair, outlines));
        QVERIFY(!ChineseVariants::matchGlyph(drawn.line, QRect(drawn.glyph.topLeft(), QSize(5, 5)),
                                             pair, outlines));
        QVERIFY(!ChineseVariants::matchGlyph(drawn.line.convertToFormat(QImage::Format_RGB32),
                                             drawn.glyph, pair, outlines));
        QVERIFY(
            !ChineseVariants::matchGlyph(drawn.line, QRect(-200, -200, 18, 18), pair, outlines));
        // Outlines of other pairs only.
        QVERIFY(!ChineseVariants::matchGlyph(drawn.line, drawn.glyph, pair,
                                             ChineseVariants::Outlines({{U'团', U'團'}})));
    }

    // Glyphs count for the form they match well and by more than 0.05.
    void votes_data() {
        QTest::addColumn<QList<double>>("simplified");
        QTest::addColumn<QList<double>>("traditional");
        QTest::addColumn<int>("simplifiedVotes");
        QTest::addColumn<int>("traditionalVotes");
        QTest::newRow("none") << QList<double>{} << QList<double>{} << 0 << 0;
        QTest::newRow("clear either way")
            << QList<double>{0.9, 0.3, 0.8} << QList<double>{0.4, 0.85, 0.7} << 2 << 1;
        QTest::newRow("too close to tell")
            << QList<double>{0.80, 0.50} << QList<double>{0.76, 0.54} << 0 << 0;
        QTest::newRow("just clear, and matching well enough")
            << QList<double>{0.50, 0.44} << QList<double>{0.44, 0.50} << 1 << 1;
        QTest::newRow("clear, but matching poorly")
            << QList<double>{0.35, 0.49, 0.1, -0.1} << QList<double>{0.28, 0.2, 0.4, 0.1} << 0 << 0;
    }

    void votes() {
        QFETCH(QList<double>, simplified);
        QFETCH(QList<double>, traditional);
        QFETCH(int, simplifiedVotes);
        QFETCH(int, traditionalVotes);
        QList<ChineseVariants::GlyphMatch> matches;
        for (qsizetype i = 0; i < simplified.size(); ++i) {
            matches.append({simplified[i], traditional[i]});
        }
        const ChineseVariants::Votes votes = ChineseVariants::votesOf(matches);
        QCOMPARE(votes.simplified, simplifiedVotes);
        QCOMPARE(votes.traditional, traditionalVotes);
    }

    // The region's glyphs decide; a line keeps its own form only when its
    // glyphs say so clearly.
    void variantRule_data() {
        QTest::addColumn<int>("lineSimplified");
        QTest::addColumn<int>("lineTraditional");
        QTest::addColumn<int>("regionSimplified");
        QTest::addColumn<int>("regionTraditional");
        QTest::addColumn<bool>("traditional");
        QTest::newRow("nothing tells") << 0 << 0 << 0 << 0 << false;
        QTest::newRow("region Simplified") << 0 << 0 << 20 << 1 << false;
        QTest::newRow("region Traditional") << 0 << 0 << 1 << 20 << true;
        QTest::newRow("one Traditional glyph in all") << 0 << 1 << 0 << 1 << true;
        QTest::newRow("region twice as Traditional: not enough") << 0 << 0 << 5 << 10 << false;
        QTest::newRow("region more than twice as Traditional") << 0 << 0 << 5 << 11 << true;
        QTest::newRow("a stray glyph does not turn a line") << 0 << 2 << 30 << 2 << false;
        QTest::newRow("a clear line keeps its form") << 0 << 3 << 30 << 3 << true;
        QTest::newRow("also the other way") << 4 << 0 << 4 << 40 << false;
        QTest::newRow("a line three times as one form: not enough") << 1 << 3 << 30 << 3 << false;
        QTest::newRow("a line more than three times") << 1 << 4 << 30 << 4 << true;
        QTest::newRow("a line split evenly follows the region") << 3 << 3 << 3 << 30 << true;
    }

    void variantRule() {
        QFETCH(int, lineSimplified);
        QFETCH(int, lineTraditional);
        QFETCH(int, regionSimplified);
        QFETCH(int, regionTraditional);
        QFETCH(bool, traditional);
        const ChineseVariants::Variant variant = ChineseVariants::lineVariant(
            {lineSimplified, lineTraditional}, {regionSimplified, regionTraditional});
        QCOMPARE(variant == ChineseVariants::Variant::traditional, traditional);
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
