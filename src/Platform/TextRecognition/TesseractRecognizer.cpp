#include "Platform/TextRecognition/TesseractRecognizer.h"

#include "Platform/TextRecognition/ChineseVariants.h"

#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <leptonica/allheaders.h>
#include <malloc.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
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

// A character of a Chinese model's reading, where the model placed it.
struct Symbol {
    char32_t character = 0;
    QRect box;
};

// What one model made of one line.
struct Reading {
    QString text;
    int confidence = -1; // 0…100; -1: not read
    // The confidence of the least confident word.
    int weakestWord = 100;
    // The confidence of the most confident word.
    int surestWord = 0;
    // The Chinese characters, for the models of Chinese.
    QList<Symbol> han;
    bool done() const { return confidence >= 0; }
};

struct VariantGlyph {
    QRect glyph; // its centre and the line's band of Chinese glyphs
    ChineseVariants::Pair pair;
};

// One line of the image on its way through the models.
struct Line {
    QRect box;    // in the image's pixels
    QImage image; // what the models read: dark on light, at reading size
    // The share of its ink that lay on long straight strokes (rules and
    // borders), before those beside the text were painted over.
    double straightInk = 0;
    // Its ink is one filled block (see Cleared).
    bool solidBlock = false;
    std::map<QString, Reading> readings;
    QString model;                                   // whose reading the line keeps
    std::optional<ChineseVariants::Variant> chinese; // the form, for a Chinese line
    // The glyphs of characters that the two Chinese forms write
    // differently, when the line is Chinese, and how each looks.
    QList<VariantGlyph> variantGlyphs;
    QList<ChineseVariants::GlyphMatch> variantMatches;
};

// The models of the other languages, by language code.
constexpr std::array<std::pair<const char*, const char*>, 3> languageModels{{
    {"en", "eng"},
    {"ja", "jpn"},
    {"ko", "kor"},
}};

// The models of the languages this application reads least. Between them
// they cost about 60 MB once they have read (Japanese 42, Korean 22); they
// are loaded with the others, so that every language is read at full speed
// from the start, but let go of at a rest, and loaded again (0.13 s and
// 0.03 s) by the first line that needs one.
const std::array<QString, 2> releasedAtRest{QStringLiteral("jpn"), QStringLiteral("kor")};

const QString simplifiedModel = QStringLiteral("chi_sim");
const QString traditionalModel = QStringLiteral("chi_tra");
const QString englishModel = QStringLiteral("eng");
const QString japaneseModel = QStringLiteral("jpn");
const QString koreanModel = QStringLiteral("kor");

bool isChinese(const QString& model) {
    return model == simplifiedModel || model == traditionalModel;
}

// Every line is read at about the same size: a crop (the line with half its
// height of margin above and below) lower than 40 pixels is enlarged, one
// higher than 48 is reduced; the models misread small and large text alike.
constexpr double lineMinimumHeight = 40.0;
constexpr double lineMaximumHeight = 48.0;
constexpr double maximumUpscale = 4.0;
// A reading at least this confident settles the question of the script.
constexpr int sureConfidence = 75;
// The English model reads the few Chinese characters of a mostly English
// line as words it is unsure of; a word of real English text is read at
// this or more.
constexpr int sureWordConfidence = 75;
// Below this a reading is taken for noise of the wrong model.
constexpr int plausibleConfidence = 60;
// Window chrome framed with the text (a title bar, a border, a frame's
// handle) comes back as lines read at 65 or less with no word above 87;
// text, however short, at 77 or more, with a word at 89 or more. A line
// whose reading is weaker than this, and has no word this sure, is chrome.
constexpr int weakConfidence = 70;
constexpr int certainWordConfidence = 90;
// A line less sure than sureConfidence whose ink lies this much on long
// straight strokes is a rule or a border (measured: chrome 0.91 and more,
// text none at all). A line read surely stays, underlined or not.
constexpr double ruleInkShare = 0.5;
// The Simplified model reads Traditional text at 45 or more.
constexpr int hanConfidence = 45;
// The glyphs compared per line for the Chinese form: enough to outweigh a
// glyph that the comparison gets wrong, few enough to stay cheap.
constexpr int variantGlyphsPerLine = 12;
// An image of this many lines or more is dense: when its lines queue for a
// model, a second copy of the model is loaded to read them side by side
// (and kept for the next, until releaseIdleMemory()). A copy of a Chinese
// model costs about 45 MB and 0.15 s to load, one of the English model
// 15 MB and 0.1 s; the Chinese lines of a screen of mixed text then take
// half as long.
constexpr size_t denseLineCount = 8;
constexpr size_t maximumCopies = 2;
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

// The darkest and the lightest grey of a line's crop.
std::pair<int, int> greyRange(const QImage& line) {
    int darkest = 255;
    int lightest = 0;
    for (int y = 0; y < line.height(); ++y) {
        const uchar* row = line.constScanLine(y);
        for (int x = 0; x < line.width(); ++x) {
            darkest = std::min<int>(darkest, row[x]);
            lightest = std::max<int>(lightest, row[x]);
        }
    }
    return {darkest, lightest};
}

// Whether a line (dark on light) looks like Latin text rather than Chinese,
// Japanese or Korean: lower-case Latin letters stand between the base line
// and the x-height, well below the line's tallest marks, while the
// ideographs and hangul fill the whole height. Measured over the columns'
// ink runs: lower-case English has 40 to 60 % of its width in runs below
// 0.8 of the tall ones, Chinese and Japanese under 15 %, Korean and mixed
// lines in between. A wrong guess costs one reading, never accuracy.
bool looksLatin(const QImage& line) {
    const auto [darkest, lightest] = greyRange(line);
    if (lightest - darkest < 32) {
        return false;
    }
    const int threshold = (darkest + lightest) / 2;
    std::vector<int> top(size_t(line.width()), line.height());
    std::vector<int> bottom(size_t(line.width()), -1);
    for (int y = 0; y < line.height(); ++y) {
        const uchar* row = line.constScanLine(y);
        for (int x = 0; x < line.width(); ++x) {
            if (row[x] < threshold) {
                top[size_t(x)] = std::min(top[size_t(x)], y);
                bottom[size_t(x)] = std::max(bottom[size_t(x)], y);
            }
        }
    }
    struct Run {
        int width;
        int height;
    };
    std::vector<Run> runs;
    for (int x = 0; x < line.width();) {
        if (bottom[size_t(x)] < 0) {
            ++x;
            continue;
        }
        const int start = x;
        int runTop = line.height();
        int runBottom = -1;
        for (; x < line.width() && bottom[size_t(x)] >= 0; ++x) {
            runTop = std::min(runTop, top[size_t(x)]);
            runBottom = std::max(runBottom, bottom[size_t(x)]);
        }
        runs.push_back({x - start, runBottom - runTop + 1});
    }
    if (runs.size() < 3) {
        return false;
    }
    std::vector<int> heights;
    for (const Run& run : runs) {
        heights.push_back(run.height);
    }
    std::nth_element(heights.begin(), heights.begin() + ptrdiff_t(heights.size() * 9 / 10),
                     heights.end());
    const double tall = heights[heights.size() * 9 / 10];
    double low = 0;
    double total = 0;
    for (const Run& run : runs) {
        total += run.width;
        if (run.height < 0.8 * tall) {
            low += run.width;
        }
    }
    return low >= 0.35 * total;
}

// The long straight strokes of a line's crop (dark on light; the text in
// rows textTop to textBottom, a margin above and below): horizontal runs
// much longer than the text is high, and vertical ones through the whole
// crop, margins included, where no glyph of the line goes. Rules, borders
// and the edges of a title bar are made of them; glyphs are not. Paints
// over those that cannot belong to the text (the vertical ones, and the
// horizontal ones in the margins) with the background: a window's border
// beside the text was read as "|" or "[" before its first letter. Gives
// the share of the ink that lay on such strokes. Also paints over what the
// lines above and below leave in the margins, and what lies beside the
// window past the text's ends.
struct Cleared {
    double straightInk = 0;
    // What is left is one filled block about as tall as the text and no
    // wider than a few characters are high: a terminal's cursor, a swatch.
    // Text has counters and gaps; the solid glyphs (a bar, a dash, a dot)
    // are much thinner, flatter or smaller.
    bool solidBlock = false;
};

Cleared clearAroundTheText(QImage& line, int textTop, int textBottom) {
    const auto [darkest, lightest] = greyRange(line);
    if (lightest - darkest < 32) {
        return {};
    }
    const int threshold = (darkest + lightest) / 2;
    const int width = line.width();
    const int height = line.height();
    const auto ink = [&](int x, int y) {
        return line.constScanLine(y)[x] < threshold;
    };
    // 1: on a stroke; 2: on a stroke to paint over.
    std::vector<char> stroke(size_t(width) * size_t(height), 0);
    const auto at = [&](int x, int y) -> char& {
        return stroke[size_t(y) * size_t(width) + size_t(x)];
    };
    const int longRow = std::max(8, int(std::ceil(2.5 * (textBottom - textTop + 1))));
    for (int y = 0; y < height; ++y) {
        const char mark = y < textTop || y > textBottom ? 2 : 1;
        for (int x = 0; x < width;) {
            const int start = x;
            while (x < width && ink(x, y)) {
                ++x;
            }
            if (x - start >= longRow) {
                for (int i = start; i < x; ++i) {
                    at(i, y) = mark;
                }
            }
            x = std::max(x, start + 1);
        }
    }
    // Only where the crop reaches past the text: a glyph may span a line
    // framed tightly.
    if (textTop >= 2 || textBottom <= height - 3) {
        for (int x = 0; x < width; ++x) {
            int longest = 0;
            int run = 0;
            for (int y = 0; y < height; ++y) {
                run = ink(x, y) ? run + 1 : 0;
                longest = std::max(longest, run);
            }
            if (longest >= height - 2) {
                for (int y = 0; y < height; ++y) {
                    if (ink(x, y)) {
                        at(x, y) = 2;
                    }
                }
            }
        }
    }
    // Ink in the margins that no ink of the text's rows reaches belongs to
    // the lines above and below: in a terminal their descenders and accents
    // reach into the margins, and the model misread digits next to them.
    std::vector<char> neighbour(size_t(width) * size_t(height), 0);
    {
        std::vector<char> reached(size_t(width) * size_t(height), 0);
        std::vector<std::pair<int, int>> queue;
        for (int y = std::max(0, textTop); y <= std::min(height - 1, textBottom); ++y) {
            for (int x = 0; x < width; ++x) {
                if (ink(x, y) && at(x, y) != 2) {
                    reached[size_t(y) * size_t(width) + size_t(x)] = 1;
                    queue.emplace_back(x, y);
                }
            }
        }
        while (!queue.empty()) {
            const auto [x, y] = queue.back();
            queue.pop_back();
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height) {
                        continue;
                    }
                    char& seen = reached[size_t(ny) * size_t(width) + size_t(nx)];
                    if (!seen && ink(nx, ny) && at(nx, ny) != 2) {
                        seen = 1;
                        queue.emplace_back(nx, ny);
                    }
                }
            }
        }
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if ((y < textTop || y > textBottom) && ink(x, y) &&
                    !reached[size_t(y) * size_t(width) + size_t(x)]) {
                    neighbour[size_t(y) * size_t(width) + size_t(x)] = 1;
                }
            }
        }
    }
    // Before the text's first and after its last ink a crop may reach past
    // its window onto what lies beside it: a wallpaper lighter than ink but
    // unlike the text's ground, whose edge was read as "|". Such columns
    // take the ground's grey.
    std::array<int, 256> greys{};
    for (int y = 0; y < height; ++y) {
        const uchar* row = line.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            if (row[x] >= threshold) {
                ++greys[row[x]];
            }
        }
    }
    const int ground = int(std::max_element(greys.begin(), greys.end()) - greys.begin());
    std::vector<char> beside(size_t(width), 0);
    {
        const auto blank = [&](int x) {
            for (int y = 0; y < height; ++y) {
                if (ink(x, y) && at(x, y) != 2) {
                    return false;
                }
            }
            return true;
        };
        const auto unlikeTheGround = [&](int x) {
            int unlike = 0;
            for (int y = 0; y < height; ++y) {
                unlike += std::abs(int(line.constScanLine(y)[x]) - ground) > 48 ? 1 : 0;
            }
            return 2 * unlike >= height;
        };
        for (int x = 0; x < width && blank(x); ++x) {
            beside[size_t(x)] = unlikeTheGround(x) ? 1 : 0;
        }
        for (int x = width - 1; x >= 0 && blank(x); --x) {
            beside[size_t(x)] = unlikeTheGround(x) ? 1 : 0;
        }
    }
    qint64 total = 0;
    qint64 onStrokes = 0;
    qint64 kept = 0;
    QRect keptBox;
    for (int y = 0; y < height; ++y) {
        uchar* row = line.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const bool inked = row[x] < threshold;
            if (inked) {
                ++total;
                onStrokes += at(x, y) ? 1 : 0;
            }
            if (at(x, y) == 2 || neighbour[size_t(y) * size_t(width) + size_t(x)]) {
                row[x] = uchar(lightest);
            } else if (beside[size_t(x)]) {
                row[x] = uchar(ground);
            } else if (inked) {
                ++kept;
                keptBox |= QRect(x, y, 1, 1);
            }
        }
    }
    Cleared cleared;
    cleared.straightInk = total > 0 ? double(onStrokes) / double(total) : 0;
    cleared.solidBlock = kept > 0 && keptBox.height() >= 0.6 * (textBottom - textTop + 1) &&
                         keptBox.width() >= keptBox.height() / 4 &&
                         keptBox.width() <= keptBox.height() * 3 / 2 &&
                         kept >= qint64(0.9 * keptBox.width() * keptBox.height());
    return cleared;
}

// Tesseract runs parts of its network on OpenMP teams (Debian's library is
// built with OpenMP) whose threads wait for one another by spinning. On a
// busy machine a team member that is not scheduled holds up the rest: a
// recognition of 0.1 s took from seconds to over a minute, and the capture
// that waited for it refused every new one meanwhile. Idle, the teams
// tripled the processor time and saved none. The setting belongs to the
// calling thread: every thread that reads sets it.
void readOnThisThreadOnly() {
    omp_set_max_active_levels(0);
}

class TesseractRecognizer final : public TextRecognizer {
public:
    TesseractRecognizer(const QStringList& languages, const QString& dataPath);
    ~TesseractRecognizer() override;

    QList<RecognizedLine> recognize(const QImage& image) override;
    void releaseIdleMemory() override;

private:
    // Each copy of a model reads one line at a time; lines are read side by
    // side, and wait for a copy that is free.
    struct Model {
        std::vector<std::unique_ptr<tesseract::TessBaseAPI>> copies;
        std::vector<tesseract::TessBaseAPI*> free;
        size_t loading = 0;
        // Let go of entirely at a rest, loaded again by the first line
        // that needs it.
        bool releasedAtRest = false;
        // Its data could not be loaded again.
        std::atomic<bool> lost = false;
        std::mutex lock;
        std::condition_variable released;
    };

    // A copy of a model, taken for one reading and given back after it;
    // none when the model cannot be loaded.
    class Borrowed {
    public:
        Borrowed(Model& model, tesseract::TessBaseAPI* api)
            : m_model(model)
            , m_api(api) {}
        ~Borrowed();
        Borrowed(const Borrowed&) = delete;
        Borrowed& operator=(const Borrowed&) = delete;

        explicit operator bool() const { return m_api != nullptr; }
        tesseract::TessBaseAPI& operator*() const { return *m_api; }

    private:
        Model& m_model;
        tesseract::TessBaseAPI* m_api;
    };

    bool has(const QString& model) const {
        const auto found = m_models.find(model);
        return found != m_models.end() && !found->second->lost;
    }
    // A copy of the model, loaded as Tesseract needs it; nullptr when it
    // cannot be.
    std::unique_ptr<tesseract::TessBaseAPI> load(const QString& model) const;
    // A free copy of the model; in a dense image one more is loaded rather
    // than waited for, and a model let go of at a rest is loaded again.
    Borrowed borrow(const QString& model);
    // The Chinese model that reads a line first.
    QString firstChinese() const;
    std::vector<QRect> lineBoxes(const QImage& page);
    Reading& read(const QString& model, Line& line);
    // Which model's reading the line keeps; the two Chinese models count as
    // one here, the image as a whole decides between them.
    QString chooseModel(Line& line);
    // Whether the line, read by its model, was drawn by window chrome (a
    // title bar, a border, a shadow framed with the text, a terminal's
    // cursor) rather than text.
    static bool drawnByChrome(const Line& line);
    // The line's glyphs of characters that the two Chinese forms write
    // differently, where its first Chinese reading placed them.
    void findVariantGlyphs(Line& line) const;

    std::map<QString, std::unique_ptr<Model>> m_models;
    QStringList m_modelOrder;
    QByteArray m_dataPath;
    // Whether the image being read is dense; recognitions do not overlap.
    bool m_dense = false;
    // The threads that read lines side by side; started as lines need them
    // and kept until releaseIdleMemory().
    std::unique_ptr<QThreadPool> m_pool;
};

std::unique_ptr<QThreadPool> readerPool(size_t models) {
    // As many lines at once as there can be copies to read them: a line
    // waits for a busy model, more threads would only wait.
    auto pool = std::make_unique<QThreadPool>();
    pool->setMaxThreadCount(
        std::clamp(int(models * maximumCopies), 1, std::max(1, QThread::idealThreadCount())));
    pool->setExpiryTimeout(-1);
    return pool;
}

TesseractRecognizer::TesseractRecognizer(const QStringList& languages, const QString& dataPath) {
    // Leptonica and Tesseract print their diagnostics on stderr; the
    // program writes no log.
    setMsgSeverity(L_SEVERITY_NONE);
    readOnThisThreadOnly();
    // A setting of the whole library, before any model is read or loaded
    // on other threads.
    tesseract::TessBaseAPI().SetVariable("debug_file", "/dev/null");
    m_dataPath = dataPath.toLocal8Bit();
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
        auto api = load(*model);
        if (!api) {
            missing.append(*model);
            continue;
        }
        auto entry = std::make_unique<Model>();
        entry->free.push_back(api.get());
        entry->copies.push_back(std::move(api));
        entry->releasedAtRest =
            std::find(releasedAtRest.begin(), releasedAtRest.end(), *model) != releasedAtRest.end();
        m_models.emplace(*model, std::move(entry));
        m_modelOrder.append(*model);
    }
    if (m_models.empty()) {
        throw Failure{QStringLiteral("无法加载识别语言数据（%1）。")
                          .arg(missing.isEmpty() ? QStringLiteral("未指定语言")
                                                 : missing.join(QStringLiteral("、")))};
    }
    m_pool = readerPool(m_models.size());
}

TesseractRecognizer::~TesseractRecognizer() {
    m_pool.reset();
    for (auto& [name, model] : m_models) {
        for (const auto& api : model->copies) {
            api->End();
        }
    }
}

TesseractRecognizer::Borrowed::~Borrowed() {
    if (!m_api) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(m_model.lock);
        m_model.free.push_back(m_api);
    }
    m_model.released.notify_one();
}

std::unique_ptr<tesseract::TessBaseAPI> TesseractRecognizer::load(const QString& model) const {
    // Polarity is fixed before a line is read, so the second, inverted
    // reading of every doubtful line would only cost time.
    std::vector<std::string> names{"tessedit_do_invert"};
    std::vector<std::string> values{"0"};
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    const int status = api->Init(m_dataPath.isEmpty() ? nullptr : m_dataPath.constData(),
                                 model.toUtf8().constData(), tesseract::OEM_LSTM_ONLY, nullptr, 0,
                                 &names, &values, false);
    return status == 0 ? std::move(api) : nullptr;
}

TesseractRecognizer::Borrowed TesseractRecognizer::borrow(const QString& name) {
    Model& model = *m_models.at(name);
    std::unique_lock<std::mutex> lock(model.lock);
    bool triedAnother = false;
    for (;;) {
        if (!model.free.empty()) {
            tesseract::TessBaseAPI* api = model.free.back();
            model.free.pop_back();
            return Borrowed(model, api);
        }
        if (model.lost) {
            return Borrowed(model, nullptr);
        }
        const size_t copies = model.copies.size() + model.loading;
        if (copies == 0 ||
            (m_dense && !triedAnother && model.loading == 0 && copies < maximumCopies)) {
            ++model.loading;
            lock.unlock();
            std::unique_ptr<tesseract::TessBaseAPI> api = load(name);
            lock.lock();
            --model.loading;
            if (api) {
                model.copies.push_back(std::move(api));
                return Borrowed(model, model.copies.back().get());
            }
            triedAnother = true;
            if (model.copies.empty() && model.loading == 0) {
                // Its data has gone since it was first loaded.
                model.lost = true;
                model.released.notify_all();
                return Borrowed(model, nullptr);
            }
        }
        model.released.wait(lock);
    }
}

QString TesseractRecognizer::firstChinese() const {
    if (has(simplifiedModel)) {
        return simplifiedModel;
    }
    return has(traditionalModel) ? traditionalModel : QString();
}

std::vector<QRect> TesseractRecognizer::lineBoxes(const QImage& page) {
    std::vector<QRect> boxes;
    const auto model = std::find_if(m_modelOrder.begin(), m_modelOrder.end(),
                                    [this](const QString& name) { return has(name); });
    if (model == m_modelOrder.end()) {
        return boxes;
    }
    const Borrowed borrowed = borrow(*model);
    if (!borrowed) {
        return boxes;
    }
    tesseract::TessBaseAPI& api = *borrowed;
    api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    api.SetImage(page.constBits(), page.width(), page.height(), 1, int(page.bytesPerLine()));
    api.SetSourceResolution(sourceResolution);
    if (const std::unique_ptr<tesseract::PageIterator> lines(api.AnalyseLayout()); lines) {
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
    api.Clear();
    return boxes;
}

Reading& TesseractRecognizer::read(const QString& model, Line& line) {
    Reading& reading = line.readings[model];
    if (reading.done() || !has(model)) {
        return reading;
    }
    const Borrowed borrowed = borrow(model);
    if (!borrowed) {
        return reading;
    }
    tesseract::TessBaseAPI& api = *borrowed;
    const QImage& image = line.image;
    api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    api.SetImage(image.constBits(), image.width(), image.height(), 1, int(image.bytesPerLine()));
    api.SetSourceResolution(sourceResolution);
    if (api.Recognize(nullptr) != 0) {
        reading.confidence = 0;
        api.Clear();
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
    if (const std::unique_ptr<tesseract::ResultIterator> words(api.GetIterator()); words) {
        do {
            reading.surestWord =
                std::max(reading.surestWord, int(words->Confidence(tesseract::RIL_WORD)));
        } while (words->Next(tesseract::RIL_WORD));
    }
    if (const std::unique_ptr<tesseract::ResultIterator> words(api.GetIterator()); words) {
        const tesseract::PageIteratorLevel level =
            isChinese(model) ? tesseract::RIL_SYMBOL : tesseract::RIL_WORD;
        do {
            if (level == tesseract::RIL_WORD) {
                reading.weakestWord =
                    std::min(reading.weakestWord, int(words->Confidence(tesseract::RIL_WORD)));
                continue;
            }
            const std::unique_ptr<char[]> symbol(words->GetUTF8Text(tesseract::RIL_SYMBOL));
            const QList<uint> characters =
                symbol ? QString::fromUtf8(symbol.get()).toUcs4() : QList<uint>();
            int left = 0;
            int top = 0;
            int right = 0;
            int bottom = 0;
            if (characters.size() == 1 && scriptOf(characters.front()) == Script::han &&
                words->BoundingBox(tesseract::RIL_SYMBOL, &left, &top, &right, &bottom)) {
                reading.han.append(
                    Symbol{characters.front(), QRect(left, top, right - left, bottom - top)});
            }
        } while (words->Next(level));
    }
    api.Clear();
    return reading;
}

QString TesseractRecognizer::chooseModel(Line& line) {
    // The most confident reading; on a tie the first in name order, which
    // puts Simplified before Traditional Chinese.
    const auto best = [&] {
        QString name;
        int confidence = -1;
        for (const auto& [model, reading] : line.readings) {
            if (reading.done() && reading.confidence > confidence) {
                name = model;
                confidence = reading.confidence;
            }
        }
        return name;
    };

    // A line that looks like Latin letters goes to the English model first;
    // it is cheaper than a Chinese one and reads English better.
    if (has(englishModel) && looksLatin(line.image)) {
        const Reading& english = read(englishModel, line);
        if (english.confidence >= sureConfidence && english.weakestWord >= sureWordConfidence) {
            return englishModel;
        }
    }
    // Chinese next: it is what this application reads most, and the
    // Simplified model also reads Latin text well enough to tell it.
    const QString chinese = firstChinese();
    if (!chinese.isEmpty()) {
        const Reading& first = read(chinese, line);
        const ScriptCounts counts(first.text);
        if (counts.latinOnly() && first.confidence >= plausibleConfidence && has(englishModel)) {
            read(englishModel, line);
            return englishModel;
        }
        if (counts.han > 0 && first.confidence >= sureConfidence) {
            return chinese;
        }
        // A reading of the other form's characters can be less sure; the
        // other model then settles that the line is Chinese.
        const QString other = chinese == simplifiedModel ? traditionalModel : simplifiedModel;
        if (counts.han > 0 && first.confidence >= hanConfidence && has(other)) {
            const Reading& second = read(other, line);
            if (second.confidence >= sureConfidence && ScriptCounts(second.text).han > 0) {
                return other;
            }
        }
    }
    const Reading& kana = read(japaneseModel, line);
    if (kana.done()) {
        const ScriptCounts counts(kana.text);
        if (counts.japanese() && kana.confidence >= plausibleConfidence) {
            return japaneseModel;
        }
        if (counts.latinOnly() && kana.confidence >= plausibleConfidence && has(englishModel)) {
            read(englishModel, line);
            return englishModel;
        }
    }
    const Reading& hangul = read(koreanModel, line);
    if (hangul.done() && ScriptCounts(hangul.text).hangul > 0 &&
        hangul.confidence >= plausibleConfidence) {
        return koreanModel;
    }
    // Nothing was sure: every model reads it and the most confident wins.
    for (const QString& model : m_modelOrder) {
        read(model, line);
    }
    return best();
}

bool TesseractRecognizer::drawnByChrome(const Line& line) {
    const auto kept = line.readings.find(line.model);
    if (kept == line.readings.end() || !kept->second.done()) {
        return false;
    }
    const Reading& reading = kept->second;
    // No script draws a line as one filled block, however surely it reads.
    if (line.solidBlock) {
        return true;
    }
    if (reading.confidence >= sureConfidence) {
        return false;
    }
    if (reading.confidence < weakConfidence && reading.surestWord < certainWordConfidence) {
        return true;
    }
    return line.straightInk >= ruleInkShare;
}

void TesseractRecognizer::findVariantGlyphs(Line& line) const {
    const auto reading = line.readings.find(firstChinese());
    if (reading == line.readings.end() || reading->second.han.isEmpty()) {
        return;
    }
    const QList<Symbol>& han = reading->second.han;
    // The model places a glyph's centre well, its top and bottom poorly: the
    // line's Chinese glyphs share one band, found from them all.
    std::vector<int> tops;
    std::vector<int> bottoms;
    for (const Symbol& symbol : han) {
        tops.push_back(symbol.box.top());
        bottoms.push_back(symbol.box.bottom());
    }
    std::nth_element(tops.begin(), tops.begin() + ptrdiff_t(tops.size() / 2), tops.end());
    std::nth_element(bottoms.begin(), bottoms.begin() + ptrdiff_t(bottoms.size() / 2),
                     bottoms.end());
    const int top = tops[tops.size() / 2];
    const int height = bottoms[bottoms.size() / 2] - top + 1;
    QList<VariantGlyph> found;
    for (const Symbol& symbol : han) {
        if (const auto pair = ChineseVariants::pairOf(symbol.character)) {
            found.append({QRect(symbol.box.center().x() - height / 2, top, height, height), *pair});
        }
    }
    // Spread over the line when there are more than needed.
    const qsizetype step = std::max<qsizetype>(1, found.size() / variantGlyphsPerLine);
    for (qsizetype i = 0; i < found.size(); i += step) {
        line.variantGlyphs.append(found[i]);
    }
}

QList<RecognizedLine> TesseractRecognizer::recognize(const QImage& image) {
    if (image.isNull() || image.width() < 1 || image.height() < 1) {
        throw Failure{QStringLiteral("图像为空。")};
    }
    readOnThisThreadOnly();
    // What a rest let go of is loaded again alongside the reading, so that
    // the first line that needs it waits for little of the load, if at all.
    for (const auto& [name, model] : m_models) {
        const std::lock_guard<std::mutex> lock(model->lock);
        if (model->copies.empty() && model->loading == 0 && !model->lost) {
            (void)QtConcurrent::run(m_pool.get(), [this, name = name] {
                readOnThisThreadOnly();
                (void)borrow(name);
            });
        }
    }
    const QImage gray = toGrayscale(image);

    // Lines first, so that every line can be read at its own size and
    // polarity, and with the model of its own script.
    std::vector<Line> lines;
    for (const QRect& box : lineBoxes(darkOnLight(gray))) {
        const int pad = std::max(2, box.height() / 2);
        const QRect area = box.adjusted(-pad, -pad, pad, pad).intersected(gray.rect());
        QImage crop = darkOnLight(gray.copy(area));
        const int textTop = box.top() - area.top();
        const int textBottom = box.bottom() - area.top();
        const Cleared cleared = clearAroundTheText(crop, textTop, textBottom);
        const double scale =
            area.height() > lineMaximumHeight
                ? lineMaximumHeight / area.height()
                : std::clamp(lineMinimumHeight / area.height(), 1.0, maximumUpscale);
        if (std::abs(scale - 1.0) > 0.01) {
            crop = crop.scaled(qRound(crop.width() * scale), qRound(crop.height() * scale),
                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        lines.push_back(Line{
            box, std::move(crop), cleared.straightInk, cleared.solidBlock, {}, {}, {}, {}, {}});
    }
    m_dense = lines.size() >= denseLineCount;

    // Each line on its own: its script, read once where the first reading
    // makes it clear.
    std::vector<char> chrome(lines.size(), 0);
    QtConcurrent::blockingMap(m_pool.get(), lines, [this, &lines, &chrome](Line& line) {
        readOnThisThreadOnly();
        line.model = chooseModel(line);
        if (drawnByChrome(line)) {
            chrome[size_t(&line - lines.data())] = 1;
        } else if (isChinese(line.model)) {
            findVariantGlyphs(line);
        }
    });
    // Before anything counts their readings: a border's glyphs would vote
    // for a Chinese form, and its text would be joined with the rest.
    for (size_t i = lines.size(); i-- > 0;) {
        if (chrome[i]) {
            lines.erase(lines.begin() + ptrdiff_t(i));
        }
    }

    // How the Chinese glyphs that tell the forms apart are drawn. The
    // outlines come from this thread's fonts: fonts taken on the readers'
    // threads would each keep a cache of their own.
    QList<ChineseVariants::Pair> pairs;
    for (const Line& line : lines) {
        for (const VariantGlyph& glyph : line.variantGlyphs) {
            pairs.append(glyph.pair);
        }
    }
    if (!pairs.isEmpty()) {
        const ChineseVariants::Outlines outlines(pairs);
        QtConcurrent::blockingMap(m_pool.get(), lines, [&outlines](Line& line) {
            for (const VariantGlyph& glyph : line.variantGlyphs) {
                if (const auto match = ChineseVariants::matchGlyph(line.image, glyph.glyph,
                                                                   glyph.pair, outlines)) {
                    line.variantMatches.append(*match);
                }
            }
        });
    }

    // One form of Chinese for the whole image, from all its lines' glyphs:
    // a line by itself may hold too few of the characters that tell. Only a
    // line whose own glyphs clearly say otherwise keeps its form (a page
    // that quotes both).
    ChineseVariants::Votes region;
    for (const Line& line : lines) {
        region += ChineseVariants::votesOf(line.variantMatches);
    }
    QtConcurrent::blockingMap(m_pool.get(), lines, [this, &region](Line& line) {
        if (!isChinese(line.model)) {
            return;
        }
        readOnThisThreadOnly();
        const ChineseVariants::Variant variant =
            ChineseVariants::lineVariant(ChineseVariants::votesOf(line.variantMatches), region);
        QString model =
            variant == ChineseVariants::Variant::traditional ? traditionalModel : simplifiedModel;
        if (!has(model)) {
            model = firstChinese();
        }
        read(model, line);
        line.model = model;
        line.chinese = variant;
    });

    const double width = gray.width();
    const double height = gray.height();
    QList<RecognizedLine> result;
    for (Line& line : lines) {
        const Reading& reading = line.readings[line.model];
        const QRect& box = line.box;
        result.append(RecognizedLine{
            line.chinese ? ChineseVariants::inForm(reading.text, *line.chinese) : reading.text,
            float(std::max(0, reading.confidence)) / 100.0f,
            QRectF(box.left() / width, (height - box.top() - box.height()) / height,
                   box.width() / width, box.height() / height),
        });
    }
    return result;
}

void TesseractRecognizer::releaseIdleMemory() {
    // The pool joins its threads as it goes; the next image starts new ones.
    m_pool = readerPool(m_models.size());
    for (auto& [name, model] : m_models) {
        const std::lock_guard<std::mutex> lock(model->lock);
        const size_t kept = model->releasedAtRest ? 0 : 1;
        while (model->copies.size() > kept) {
            model->copies.back()->End();
            model->copies.pop_back();
        }
        model->free.clear();
        if (kept > 0 && !model->copies.empty()) {
            model->free.push_back(model->copies.front().get());
        }
    }
    // What the copies and the readers freed is scattered over the readers'
    // heaps, where the allocator would keep it for the process's life.
    malloc_trim(0);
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
