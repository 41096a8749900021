// Recognition speed of the on-device recogniser with its models loaded,
// against the naive five-language Tesseract call and against the tesseract
// command-line tool (which loads its models for every image), on the same
// images: a 1000 × 200 px English line, a Chinese line, a 1920 × 1080
// screen of mixed text and two dense 1280 × 720 blocks (English alternating
// with Simplified, and with Traditional Chinese). Also the cost of loading
// the models, each model's own cost, the memory they take and keep across
// many recognitions and after a rest. Each result carries the character
// error rate ("cer").
#include "BenchTools.h"
#include "Features/OCR/VisionOCREngine.h"
#include "Platform/TextRecognition/TesseractRecognizer.h"
#include "Platform/TextRecognition/TextRecognizer.h"
#include "support/RenderedText.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

struct Fixture {
    QImage image;
    QString text;
};

Fixture line(const QString& text, const QString& family) {
    QImage image(1000, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QFont font(family);
    font.setPixelSize(40);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(QColor(20, 20, 20));
    painter.drawText(image.rect().adjusted(24, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    return {image, text};
}

Fixture dense(bool traditional) {
    return {RenderedText::renderDense(traditional).image,
            RenderedText::denseLines(traditional).join(QLatin1Char('\n'))};
}

const Fixture& fixture(int index) {
    static const Fixture fixtures[] = {
        line(QStringLiteral("Please restart the application now."), QStringLiteral("Noto Sans")),
        line(QStringLiteral("请在设置中填写模型服务的地址和密钥。"),
             QStringLiteral("Noto Sans CJK SC")),
        [] {
            const RenderedText::Page page = RenderedText::renderScreen(QSize(1920, 1080));
            QStringList lines;
            for (const RenderedText::Sample& sample : RenderedText::samples()) {
                lines += sample.lines;
            }
            return Fixture{page.image, lines.join(QLatin1Char('\n'))};
        }(),
        dense(false),
        dense(true),
    };
    return fixtures[index];
}

const char* const fixtureNames[] = {"english_line_1000x200", "chinese_line_1000x200",
                                    "mixed_screen_1920x1080", "dense_simplified_1280x720",
                                    "dense_traditional_1280x720"};
constexpr int denseSimplified = 3;
constexpr int denseTraditional = 4;

const QStringList& languages() {
    static const QStringList list = VisionOCREngine::defaultRecognitionLanguages();
    return list;
}

QString joined(const QList<RecognizedLine>& lines) {
    QStringList texts;
    for (const RecognizedLine& each : lines) {
        texts.append(each.text);
    }
    return texts.join(QLatin1Char('\n'));
}

void recogniser(benchmark::State& state) {
    static VisionOCREngine engine(languages());
    const Fixture& input = fixture(int(state.range(0)));
    QString text;
    for (auto _ : state) {
        text = QCoro::waitFor(engine.recognize(input.image)).fullText();
    }
    state.SetLabel(fixtureNames[state.range(0)]);
    state.counters["cer"] = RenderedText::characterErrorRate(input.text, text);
}

// One TessBaseAPI with all five models in the preference order, on the
// image as it comes, in the mode a framed region calls for.
void fiveLanguageCall(benchmark::State& state) {
    static const std::unique_ptr<tesseract::TessBaseAPI> api = [] {
        setMsgSeverity(L_SEVERITY_NONE);
        auto made = std::make_unique<tesseract::TessBaseAPI>();
        made->SetVariable("debug_file", "/dev/null");
        made->Init(nullptr, "chi_sim+chi_tra+eng+jpn+kor", tesseract::OEM_LSTM_ONLY);
        made->SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
        return made;
    }();
    const Fixture& input = fixture(int(state.range(0)));
    const QImage rgb = input.image.convertToFormat(QImage::Format_RGB888);
    QString text;
    for (auto _ : state) {
        api->SetImage(rgb.constBits(), rgb.width(), rgb.height(), 3, int(rgb.bytesPerLine()));
        api->SetSourceResolution(70);
        const std::unique_ptr<char[]> result(api->GetUTF8Text());
        text = QString::fromUtf8(result.get()).trimmed();
    }
    state.SetLabel(fixtureNames[state.range(0)]);
    state.counters["cer"] = RenderedText::characterErrorRate(input.text, text);
}

const QString fiveLanguages = QStringLiteral("chi_sim+chi_tra+eng+jpn+kor");

// The command-line tool per image: what a capture would cost through it.
void commandLineTool(benchmark::State& state) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    if (program.isEmpty()) {
        state.SkipWithError("tesseract is not installed");
        return;
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("image.png"));
    const Fixture& input = fixture(int(state.range(0)));
    input.image.save(path);
    QString text;
    for (auto _ : state) {
        text = BenchTools::runTool(program, path, fiveLanguages).text;
    }
    state.SetLabel(fixtureNames[state.range(0)]);
    state.counters["cer"] = RenderedText::characterErrorRate(input.text, text);
}

// A dense block through the warm recogniser and through the command-line
// tool with each single language the block holds and with all five,
// interleaved in every iteration so that the machine's load falls on all
// alike. Counters: medians in milliseconds, error rates, and the
// recogniser's time over the tool's with the best single language (lowest
// error rate, then fastest), which the label names.
void denseAgainstTool(benchmark::State& state) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    if (program.isEmpty()) {
        state.SkipWithError("tesseract is not installed");
        return;
    }
    static VisionOCREngine engine(languages());
    const Fixture& input = fixture(int(state.range(0)));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("image.png"));
    input.image.save(path);
    const QStringList tools{QStringLiteral("eng"), QStringLiteral("chi_sim"),
                            QStringLiteral("chi_tra"), fiveLanguages};
    // Loads the models and warms every cache before the clock runs.
    (void)QCoro::waitFor(engine.recognize(input.image));

    using Clock = std::chrono::steady_clock;
    const auto milliseconds = [](Clock::duration elapsed) {
        return std::chrono::duration<double, std::milli>(elapsed).count();
    };
    std::vector<double> ours;
    std::vector<std::vector<double>> theirs(size_t(tools.size()));
    QString text;
    std::vector<QString> toolTexts(size_t(tools.size()));
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        text = QCoro::waitFor(engine.recognize(input.image)).fullText();
        const double elapsed = milliseconds(Clock::now() - start);
        state.SetIterationTime(elapsed / 1000.0);
        ours.push_back(elapsed);
        for (qsizetype i = 0; i < tools.size(); ++i) {
            const BenchTools::ToolReading reading = BenchTools::runTool(program, path, tools[i]);
            toolTexts[size_t(i)] = reading.text;
            theirs[size_t(i)].push_back(reading.milliseconds);
        }
    }
    const double cer = RenderedText::characterErrorRate(input.text, text);
    state.counters["cer"] = cer;
    state.counters["ms"] = BenchTools::median(ours);
    qsizetype best = 0;
    for (qsizetype i = 0; i < tools.size(); ++i) {
        const double toolCer = RenderedText::characterErrorRate(input.text, toolTexts[size_t(i)]);
        const QByteArray name = tools[i] == fiveLanguages ? QByteArray("five") : tools[i].toUtf8();
        state.counters[("tool_" + name + "_ms").toStdString()] =
            BenchTools::median(theirs[size_t(i)]);
        state.counters[("tool_" + name + "_cer").toStdString()] = toolCer;
        const double bestCer =
            RenderedText::characterErrorRate(input.text, toolTexts[size_t(best)]);
        if (tools[i] != fiveLanguages &&
            (toolCer < bestCer - 1e-9 ||
             (toolCer < bestCer + 1e-9 &&
              BenchTools::median(theirs[size_t(i)]) < BenchTools::median(theirs[size_t(best)])))) {
            best = i;
        }
    }
    state.counters["over_best_tool"] =
        BenchTools::median(ours) / BenchTools::median(theirs[size_t(best)]);
    state.counters["cer_over_best_tool"] =
        cer - RenderedText::characterErrorRate(input.text, toolTexts[size_t(best)]);
    state.SetLabel(std::string(fixtureNames[state.range(0)]) + ", best tool language " +
                   tools[best].toStdString());
}

// Resident memory of the process with one warm recogniser, idle and after
// 1, 5, 50 and 100 recognitions of the dense block, and once it has let go
// of what it loaded for them: what the models keep, whether anything piles
// up from one recognition to the next, and whether the memory goes back.
// Run it first (or alone): it reads the process's whole footprint.
void residentAcrossDenseRecognitions(benchmark::State& state) {
    // The fixtures (and the fonts they are drawn with) before the clock.
    const QImage& image = fixture(denseSimplified).image;
    for (auto _ : state) {
        auto recognizer = makeTesseractRecognizer(languages());
        state.counters["rss_idle_mb"] = BenchTools::residentMegabytes();
        for (int round = 1; round <= 100; ++round) {
            benchmark::DoNotOptimize(recognizer->recognize(image));
            if (round == 1 || round == 5 || round == 50 || round == 100) {
                state.counters["rss_after_" + std::to_string(round) + "_mb"] =
                    BenchTools::residentMegabytes();
            }
        }
        recognizer->releaseIdleMemory();
        state.counters["rss_released_mb"] = BenchTools::residentMegabytes();
    }
    state.counters["growth_5_to_100_mb"] =
        state.counters["rss_after_100_mb"] - state.counters["rss_after_5_mb"];
    state.counters["released_over_idle_mb"] =
        state.counters["rss_released_mb"] - state.counters["rss_idle_mb"];
}

// What each model costs by itself, each in a process of its own (this
// program started again with --model-cost): resident memory once loaded,
// and after it has read a line of its language, and the time to load it.
const std::array<std::pair<const char*, int>, 5> modelSamples{{
    {"en-US", 0},
    {"zh-Hans", 1},
    {"zh-Hant", 2},
    {"ja-JP", 3},
    {"ko-KR", 4},
}};

// The child's side: prints "loaded_mb read_mb load_ms".
int measureModel(const QString& language) {
    for (const auto& [tag, sample] : modelSamples) {
        if (language != QLatin1String(tag)) {
            continue;
        }
        const RenderedText::Sample& text = RenderedText::samples()[sample];
        const QImage image = RenderedText::render(text.lines, text.family, 20, false).image;
        const double before = BenchTools::residentMegabytes();
        const auto started = std::chrono::steady_clock::now();
        auto recognizer = makeTesseractRecognizer({language});
        const double loadMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                .count();
        const double loaded = BenchTools::residentMegabytes() - before;
        benchmark::DoNotOptimize(recognizer->recognize(image));
        const double read = BenchTools::residentMegabytes() - before;
        std::printf("%.2f %.2f %.1f\n", loaded, read, loadMs);
        return 0;
    }
    return 1;
}

void modelCosts(benchmark::State& state) {
    for (auto _ : state) {
        double total = 0;
        for (const auto& [tag, sample] : modelSamples) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--model-cost"), QString::fromLatin1(tag)});
            if (!child.waitForFinished(60000) || child.exitCode() != 0) {
                state.SkipWithError("the measuring process failed");
                return;
            }
            const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
            if (figures.size() != 3) {
                state.SkipWithError("the measuring process said nothing");
                return;
            }
            const std::string model = TesseractText::modelName(QString::fromLatin1(tag))
                                          .value_or(QString())
                                          .toStdString();
            state.counters[model + "_loaded_mb"] = figures[0].toDouble();
            state.counters[model + "_read_mb"] = figures[1].toDouble();
            state.counters[model + "_load_ms"] = figures[2].toDouble();
            total += figures[1].toDouble();
        }
        state.counters["all_read_mb"] = total;
    }
}

// Loading the five models, and what they keep in memory.
// The memory is that of the first load: freed models stay with the process
// and later loads reuse it.
void loadModels(benchmark::State& state) {
    std::optional<double> added;
    for (auto _ : state) {
        const double before = BenchTools::residentMegabytes();
        auto loaded = makeTesseractRecognizer(languages());
        benchmark::DoNotOptimize(loaded.get());
        state.PauseTiming();
        if (!added) {
            added = BenchTools::residentMegabytes() - before;
        }
        loaded.reset();
        state.ResumeTiming();
    }
    state.counters["resident_mb_added"] = added.value_or(0);
}

// The recogniser's own pipeline without the engine's thread, for the
// share of the time spent outside Tesseract.
void recogniserDirect(benchmark::State& state) {
    static const std::unique_ptr<TextRecognizer> direct = makeTesseractRecognizer(languages());
    const Fixture& input = fixture(int(state.range(0)));
    QString text;
    for (auto _ : state) {
        text = joined(direct->recognize(input.image));
    }
    state.SetLabel(fixtureNames[state.range(0)]);
    state.counters["cer"] = RenderedText::characterErrorRate(input.text, text);
}

// The first recognition after a rest, which loads again what the rest let
// go of (second copies for a dense block, the Japanese and Korean models
// for a page that needs them), against the next one, warm; and whether it
// reads exactly what the recogniser read before the rest.
void firstAfterRest(benchmark::State& state) {
    static const std::unique_ptr<TextRecognizer> direct = makeTesseractRecognizer(languages());
    const Fixture& input = fixture(int(state.range(0)));
    const QString before = joined(direct->recognize(input.image));
    using Clock = std::chrono::steady_clock;
    const auto since = [](Clock::time_point start) {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    std::vector<double> rested;
    std::vector<double> warm;
    bool identical = true;
    for (auto _ : state) {
        direct->releaseIdleMemory();
        Clock::time_point start = Clock::now();
        identical = identical && joined(direct->recognize(input.image)) == before;
        rested.push_back(since(start));
        state.SetIterationTime(rested.back() / 1000.0);
        start = Clock::now();
        identical = identical && joined(direct->recognize(input.image)) == before;
        warm.push_back(since(start));
    }
    state.SetLabel(fixtureNames[state.range(0)]);
    state.counters["after_rest_ms"] = BenchTools::median(rested);
    state.counters["warm_ms"] = BenchTools::median(warm);
    state.counters["identical"] = identical ? 1 : 0;
}

} // namespace

BENCHMARK(residentAcrossDenseRecognitions)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(modelCosts)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(loadModels)->Unit(benchmark::kMillisecond)->Iterations(3);
// The engine works on its own thread: wall-clock time is what a capture waits.
BENCHMARK(recogniser)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(recogniserDirect)
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(firstAfterRest)
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(denseAgainstTool)
    ->DenseRange(denseSimplified, denseTraditional)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(fiveLanguageCall)
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(commandLineTool)
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--model-cost") == 0) {
        return measureModel(QString::fromLocal8Bit(argv[2]));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
