#include "Platform/TextRecognition/TesseractRecognizer.h"

#include <QHash>
#include <QPainter>

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace {

enum class Script { other, latin, han, kana, hangul };

Script scriptOf(char32_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
        (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7)) {
        return Script::latin;
    }
    if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) ||
        (c >= 0xFF66 && c <= 0xFF9F)) {
        return Script::kana;
    }
    if ((c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x1100 && c <= 0x11FF) ||
        (c >= 0x3130 && c <= 0x318F) || (c >= 0xA960 && c <= 0xA97F) ||
        (c >= 0xD7B0 && c <= 0xD7FF)) {
        return Script::hangul;
    }
    if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
        (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3134F) || c == 0x3005 ||
        c == 0x3007) {
        return Script::han;
    }
    return Script::other;
}

// Characters of writing that uses no spaces between words.
bool writtenWithoutSpaces(char32_t c) {
    const Script script = scriptOf(c);
    if (script == Script::han || script == Script::kana) {
        return true;
    }
    // CJK punctuation and the full-width forms (，。！？：；（）「」…).
    return (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF65) ||
           (c >= 0xFE30 && c <= 0xFE4F);
}

struct ScriptCounts {
    int latin = 0;
    int han = 0;
    int kana = 0;
    int hangul = 0;

    explicit ScriptCounts(const QString& text) {
        for (char32_t c : text.toUcs4()) {
            switch (scriptOf(c)) {
            case Script::latin:
                ++latin;
                break;
            case Script::han:
                ++han;
                break;
            case Script::kana:
                ++kana;
                break;
            case Script::hangul:
                ++hangul;
                break;
            case Script::other:
                break;
            }
        }
    }

    bool hasCJK() const { return han + kana + hangul > 0; }
    bool latinOnly() const { return latin > 0 && !hasCJK(); }
    // Japanese runs kana through its kanji; a Chinese text misread by the
    // Japanese model gains a stray kana now and then, never this many.
    bool japanese() const { return kana > 0 && kana * 100 >= 15 * (kana + han); }
};

// What one model made of one line.
struct Reading {
    QString text;
    int confidence = -1; // 0…100; -1: not read
    bool done() const { return confidence >= 0; }
};

// The models of the other languages, by language code.
constexpr std::array<std::pair<const char*, const char*>, 3> languageModels{{
    {"en", "eng"},
    {"ja", "jpn"},
    {"ko", "kor"},
}};

// Every line is read at about the same size: a crop (the line with half its
// height of margin above and below) lower than 40 pixels is enlarged, one
// higher than 48 is reduced; the models misread small and large text alike.
constexpr double lineMinimumHeight = 40.0;
constexpr double lineMaximumHeight = 48.0;
constexpr double maximumUpscale = 4.0;
// A reading at least this confident settles the question of the script.
constexpr int settledConfidence = 75;
// A later line keeps the settled model unless it reads that line less
// confidently than this below the line that settled it: the Simplified
// model reads Traditional text at 75 to 90, but a line in the script it was
// made for at much the same confidence as the line before.
constexpr int settledDrop = 5;
// Once a line has settled which Chinese the image holds, the other model
// takes a later line only when it reads it this much more confidently: on
// a line both read well, the two come out within a few points either way.
constexpr int otherChineseMargin = 3;
// Below this a reading is taken for noise of the wrong model.
constexpr int plausibleConfidence = 60;
// The Simplified model reads Traditional text at 45 or more.
constexpr int hanConfidence = 45;
// Tesseract sizes some of its thresholds by the resolution; an unknown
// resolution makes it guess (and say so on stderr).
constexpr int sourceResolution = 300;

QImage toGrayscale(const QImage& image) {
    if (!image.hasAlphaChannel()) {
        return image.convertToFormat(QImage::Format_Grayscale8);
    }
    // Put transparent images on a background that the drawn pixels stand
    // out from: light text on white would vanish.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    double weighted = 0;
    double coverage = 0;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const double alpha = qAlpha(row[x]) / 255.0;
            weighted += alpha * qGray(row[x]);
            coverage += alpha;
        }
    }
    const bool lightInk = coverage > 0 && weighted / coverage > 160;
    QImage flat(argb.size(), QImage::Format_RGB32);
    flat.fill(lightInk ? Qt::black : Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, argb);
    painter.end();
    return flat.convertToFormat(QImage::Format_Grayscale8);
}

bool darkBackground(const QImage& gray) {
    qint64 sum = 0;
    for (int y = 0; y < gray.height(); ++y) {
        const uchar* row = gray.constScanLine(y);
        for (int x = 0; x < gray.width(); ++x) {
            sum += row[x];
        }
    }
    const qint64 pixels = qint64(gray.width()) * gray.height();
    return pixels > 0 && sum < 128 * pixels;
}

// The models are trained on dark text on a light ground.
QImage darkOnLight(QImage gray) {
    if (darkBackground(gray)) {
        gray.invertPixels();
    }
    return gray;
}

class TesseractRecognizer final : public TextRecognizer {
public:
    TesseractRecognizer(const QStringList& languages, const QString& dataPath);
    ~TesseractRecognizer() override;

    QList<RecognizedLine> recognize(const QImage& image) override;

private:
    using Readings = std::map<QString, Reading>;

    bool has(const QString& model) const { return m_apis.count(model) > 0; }
    tesseract::TessBaseAPI& layoutApi() { return *m_apis.at(m_modelOrder.front()); }
    Reading& read(const QString& model, const QImage& line, Readings& readings);
    // The script-first search for the line's model; returns its name.
    // chinese: the Chinese model an earlier line of the image settled on.
    QString chooseModel(const QImage& line, Readings& readings, const QString& chinese);
    static bool fits(const QString& model, const ScriptCounts& counts);

    std::map<QString, std::unique_ptr<tesseract::TessBaseAPI>> m_apis;
    QStringList m_modelOrder;
};

TesseractRecognizer::TesseractRecognizer(const QStringList& languages, const QString& dataPath) {
    // Leptonica and Tesseract print their diagnostics on stderr; the
    // program writes no log.
    setMsgSeverity(L_SEVERITY_NONE);
    const QByteArray path = dataPath.toLocal8Bit();
    std::vector<std::string> names{"debug_file", "tessedit_do_invert"};
    // Polarity is fixed before a line is read, so the second, inverted
    // reading of every doubtful line would only cost time.
    std::vector<std::string> values{"/dev/null", "0"};
    QStringList missing;
    for (const QString& language : languages) {
        const auto model = TesseractText::modelName(language);
        if (!model) {
            missing.append(language);
            continue;
        }
        if (has(*model)) {
            continue;
        }
        auto api = std::make_unique<tesseract::TessBaseAPI>();
        api->SetVariable("debug_file", "/dev/null");
        const int status =
            api->Init(dataPath.isEmpty() ? nullptr : path.constData(), model->toUtf8().constData(),
                      tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false);
        if (status != 0) {
            missing.append(*model);
            continue;
        }
        m_apis.emplace(*model, std::move(api));
        m_modelOrder.append(*model);
    }
    if (m_apis.empty()) {
        throw Failure{QStringLiteral("无法加载识别语言数据（%1）。")
                          .arg(missing.isEmpty() ? QStringLiteral("未指定语言")
                                                 : missing.join(QStringLiteral("、")))};
    }
}

TesseractRecognizer::~TesseractRecognizer() {
    for (auto& [name, api] : m_apis) {
        api->End();
    }
}

Reading& TesseractRecognizer::read(const QString& model, const QImage& line, Readings& readings) {
    Reading& reading = readings[model];
    if (reading.done() || !has(model)) {
        return reading;
    }
    tesseract::TessBaseAPI& api = *m_apis.at(model);
    api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    api.SetImage(line.constBits(), line.width(), line.height(), 1, int(line.bytesPerLine()));
    api.SetSourceResolution(sourceResolution);
    if (api.Recognize(nullptr) != 0) {
        reading.confidence = 0;
        return reading;
    }
    const std::unique_ptr<char[]> text(api.GetUTF8Text());
    QString recognised = text ? QString::fromUtf8(text.get()) : QString();
    while (recognised.endsWith(QLatin1Char('\n'))) {
        recognised.chop(1);
    }
    recognised.replace(QLatin1Char('\n'), QLatin1Char(' '));
    reading.text = TesseractText::joinCJK(recognised);
    reading.confidence = std::max(0, api.MeanTextConf());
    return reading;
}

bool TesseractRecognizer::fits(const QString& model, const ScriptCounts& counts) {
    if (model == QLatin1String("eng")) {
        return !counts.hasCJK();
    }
    if (model == QLatin1String("jpn")) {
        return counts.kana + counts.han > 0;
    }
    if (model == QLatin1String("kor")) {
        return counts.hangul > 0;
    }
    return counts.han > 0;
}

QString TesseractRecognizer::chooseModel(const QImage& line, Readings& readings,
                                         const QString& chinese) {
    const QString simplified = QStringLiteral("chi_sim");
    const QString traditional = QStringLiteral("chi_tra");
    const QString english = QStringLiteral("eng");
    const QString japanese = QStringLiteral("jpn");
    const QString korean = QStringLiteral("kor");
    const auto score = [&](const QString& model, const Reading& reading) {
        const bool otherChinese =
            !chinese.isEmpty() && model != chinese && (model == simplified || model == traditional);
        return otherChinese ? reading.confidence - otherChineseMargin : reading.confidence;
    };
    // The most confident reading; on a tie the first in name order, which
    // puts Simplified before Traditional Chinese.
    const auto best = [&] {
        QString name;
        int confidence = -1000;
        for (const auto& [model, reading] : readings) {
            if (reading.done() && score(model, reading) > confidence) {
                name = model;
                confidence = score(model, reading);
            }
        }
        return name;
    };
    const auto choose = [&](const QString& model) {
        read(model, line, readings);
        return model;
    };

    // Chinese first: it is what this application reads most, and the
    // Simplified model also reads Latin text well enough to tell it.
    const Reading& first = read(simplified, line, readings);
    if (first.done()) {
        const ScriptCounts counts(first.text);
        if (counts.latinOnly() && first.confidence >= plausibleConfidence && has(english)) {
            return choose(english);
        }
        if (counts.han > 0 && first.confidence >= hanConfidence) {
            // The two Chinese models read each other's script with
            // confidence: only reading both tells them apart.
            read(traditional, line, readings);
            const QString found = best();
            if (readings[found].confidence >= settledConfidence &&
                ScriptCounts(readings[found].text).han > 0) {
                return choose(found);
            }
        }
    }
    const Reading& kana = read(japanese, line, readings);
    if (kana.done()) {
        const ScriptCounts counts(kana.text);
        if (counts.japanese() && kana.confidence >= plausibleConfidence) {
            return choose(japanese);
        }
        if (counts.latinOnly() && kana.confidence >= plausibleConfidence && has(english)) {
            return choose(english);
        }
    }
    const Reading& hangul = read(korean, line, readings);
    if (hangul.done() && ScriptCounts(hangul.text).hangul > 0 &&
        hangul.confidence >= plausibleConfidence) {
        return choose(korean);
    }
    // Nothing was sure: every model reads it and the most confident wins.
    for (const QString& model : m_modelOrder) {
        read(model, line, readings);
    }
    return choose(best());
}

QList<RecognizedLine> TesseractRecognizer::recognize(const QImage& image) {
    if (image.isNull() || image.width() < 1 || image.height() < 1) {
        throw Failure{QStringLiteral("图像为空。")};
    }
    // Tesseract runs parts of its network on OpenMP teams whose threads
    // wait for one another by spinning. On a busy machine a team member
    // that is not scheduled holds up the rest: a recognition of 0.1 s took
    // from seconds to over a minute, and the capture that waited for it
    // refused every new one meanwhile. On this thread alone it takes as
    // long under load as on an idle machine.
    omp_set_max_active_levels(0);
    const QImage gray = toGrayscale(image);
    const QImage page = darkOnLight(gray);

    // Lines first, so that every line can be read at its own size and
    // polarity, and with the model of its own script.
    std::vector<QRect> boxes;
    {
        tesseract::TessBaseAPI& api = layoutApi();
        api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
        api.SetImage(page.constBits(), page.width(), page.height(), 1, int(page.bytesPerLine()));
        api.SetSourceResolution(sourceResolution);
        const std::unique_ptr<tesseract::PageIterator> lines(api.AnalyseLayout());
        if (lines) {
            do {
                int left = 0;
                int top = 0;
                int right = 0;
                int bottom = 0;
                if (lines->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom) &&
                    right > left && bottom > top) {
                    boxes.emplace_back(left, top, right - left, bottom - top);
                }
            } while (lines->Next(tesseract::RIL_TEXTLINE));
        }
    }

    const double width = gray.width();
    const double height = gray.height();
    QList<RecognizedLine> result;
    QString settled;
    int settledLineConfidence = 0;
    QString chinese;
    for (const QRect& box : boxes) {
        const int pad = std::max(2, box.height() / 2);
        const QRect area = box.adjusted(-pad, -pad, pad, pad).intersected(gray.rect());
        QImage line = darkOnLight(gray.copy(area));
        const double scale =
            area.height() > lineMaximumHeight
                ? lineMaximumHeight / area.height()
                : std::clamp(lineMinimumHeight / area.height(), 1.0, maximumUpscale);
        if (std::abs(scale - 1.0) > 0.01) {
            line = line.scaled(qRound(line.width() * scale), qRound(line.height() * scale),
                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }

        // Once a line has settled the script, the next lines try that model
        // first and search again only when it reads them poorly.
        Readings readings;
        QString model;
        if (!settled.isEmpty()) {
            const Reading& reading = read(settled, line, readings);
            if (reading.confidence >=
                    std::max(settledConfidence, settledLineConfidence - settledDrop) &&
                fits(settled, ScriptCounts(reading.text))) {
                model = settled;
            }
        }
        if (model.isEmpty()) {
            model = chooseModel(line, readings, chinese);
            settled = model;
            settledLineConfidence = readings[model].confidence;
            if (model == QLatin1String("chi_sim") || model == QLatin1String("chi_tra")) {
                chinese = model;
            }
        }
        const Reading& reading = readings[model];
        result.append(RecognizedLine{
            reading.text,
            float(std::max(0, reading.confidence)) / 100.0f,
            QRectF(box.left() / width, (height - box.top() - box.height()) / height,
                   box.width() / width, box.height() / height),
        });
    }
    return result;
}

} // namespace

namespace TesseractText {

std::optional<QString> modelName(const QString& language) {
    const QString tag = language.trimmed().replace(QLatin1Char('_'), QLatin1Char('-'));
    const QString lower = tag.toLower();
    if (lower == QLatin1String("zh") || lower.startsWith(QLatin1String("zh-"))) {
        const bool traditional =
            lower.contains(QLatin1String("-hant")) || lower.endsWith(QLatin1String("-tw")) ||
            lower.endsWith(QLatin1String("-hk")) || lower.endsWith(QLatin1String("-mo"));
        return traditional && !lower.contains(QLatin1String("-hans")) ? QStringLiteral("chi_tra")
                                                                      : QStringLiteral("chi_sim");
    }
    const QString code = lower.section(QLatin1Char('-'), 0, 0);
    for (const auto& [prefix, model] : languageModels) {
        if (code == QLatin1String(prefix)) {
            return QString::fromLatin1(model);
        }
    }
    return std::nullopt;
}

QString joinCJK(const QString& text) {
    const QList<uint> characters = text.toUcs4();
    QList<uint> out;
    out.reserve(characters.size());
    for (qsizetype i = 0; i < characters.size(); ++i) {
        if (characters[i] == ' ') {
            qsizetype next = i;
            while (next < characters.size() && characters[next] == ' ') {
                ++next;
            }
            if (!out.isEmpty() && next < characters.size() && writtenWithoutSpaces(out.last()) &&
                writtenWithoutSpaces(characters[next])) {
                i = next - 1;
                continue;
            }
        }
        out.append(characters[i]);
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(out.constData()), out.size());
}

} // namespace TesseractText

std::unique_ptr<TextRecognizer> makeTesseractRecognizer(const QStringList& languages,
                                                        const QString& dataPath) {
    return std::make_unique<TesseractRecognizer>(languages, dataPath);
}
