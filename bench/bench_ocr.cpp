// Recognition speed of the on-device recogniser with its models loaded,
// against the naive five-language Tesseract call and against the tesseract
// command-line tool (which loads its models for every image), on the same
// images: a 1000 × 200 px English line, a Chinese line and a 1920 × 1080
// screen of mixed text. Also the cost of loading the models and the memory
// they take. Each result carries the character error rate ("cer").
#include "Features/OCR/VisionOCREngine.h"
#include "Platform/TextRecognition/TextRecognizer.h"
#include "support/RenderedText.h"

#include <QFile>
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

#include <memory>
#include <optional>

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
    };
    return fixtures[index];
}

const char* const fixtureNames[] = {"english_line_1000x200", "chinese_line_1000x200",
                                    "mixed_screen_1920x1080"};

const QStringList& languages() {
    static const QStringList list = VisionOCREngine::defaultRecognitionLanguages();
    return list;
}

double residentMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& row : status.readAll().split('\n')) {
        if (row.startsWith("VmRSS:")) {
            return row.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return 0;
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
        QProcess process;
        process.start(program, {path, QStringLiteral("-"), QStringLiteral("-l"),
                                QStringLiteral("chi_sim+chi_tra+eng+jpn+kor"),
                                QStringLiteral("--psm"), QStringLiteral("6")});
        process.waitForFinished(-1);
        text = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    state.SetLabel(fixtureNames[state.range(0)]);
    state.counters["cer"] = RenderedText::characterErrorRate(input.text, text);
}

// Loading the five models, and what they keep in memory.
// The memory is that of the first load: freed models stay with the process
// and later loads reuse it.
void loadModels(benchmark::State& state) {
    std::optional<double> added;
    for (auto _ : state) {
        const double before = residentMegabytes();
        auto loaded = makeTesseractRecognizer(languages());
        benchmark::DoNotOptimize(loaded.get());
        state.PauseTiming();
        if (!added) {
            added = residentMegabytes() - before;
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

} // namespace

BENCHMARK(loadModels)->Unit(benchmark::kMillisecond)->Iterations(3);
// The engine works on its own thread: wall-clock time is what a capture waits.
BENCHMARK(recogniser)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(recogniserDirect)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(fiveLanguageCall)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(commandLineTool)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
