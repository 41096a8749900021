// Typing in the history window's search field over a full history (500
// records): each keystroke is timed from the key event to the filtered list
// laid out, and to the window painted. The per-keystroke median, 90th
// percentile and maximum are reported as counters (milliseconds).
#include "ScratchHistory.h"

#include "Core/Theme/AppearanceManager.h"
#include "Core/Theme/Surfaces.h"
#include "Features/History/HistoryCard.h"
#include "Features/History/HistoryCardList.h"
#include "Features/History/HistoryView.h"
#include "Features/History/HistoryViewModel.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <vector>

namespace {

constexpr int fullHistory = HistoryStore::maximumRecords;
// Narrows step by step: most records hold a "d", a quarter "dog", a few
// "dog 12".
constexpr std::u16string_view queryText = u"dog 12";
constexpr int rounds = 30;
constexpr int keystrokes = rounds * int(queryText.size());

// Recognised paragraphs, translations and answers of a few hundred
// characters, of every record type, newest first.
QByteArray historyFile() {
    struct Template {
        const char* type;
        const char* source;
        const char* result;
    };
    const Template templates[] = {
        {"capture-translation",
         "The quick brown fox jumps over the lazy dog %1 while the children watch from the "
         "garden, and the afternoon light falls across the long table.",
         "敏捷的棕色狐狸跳过了懒狗，孩子们在花园里看着，午后的阳光洒在长桌上。"},
        {"capture-ocr",
         "季度收入同比增长 18%，主要得益于云服务的强劲需求以及两款新硬件产品的发布。记录 %1",
         nullptr},
        {"direct-ai", "What is a vector database, and when would I use one? Question %1",
         "A vector database stores embeddings and finds the nearest ones quickly; it suits "
         "semantic search, recommendations and retrieval for language models."},
        {"selection-replace", "Please confirm the meeting time for Thursday, item %1.",
         "请确认周四的会议时间。"},
        {"clipboard-translation", "Invoice %1: total 1,280.00 EUR, due on 15 February.",
         "发票：总计 1280 欧元，2 月 15 日到期。"},
        {"capture-ai", "def walk(dog, steps=%1):\n    return [dog.step() for _ in range(steps)]",
         "这是什么？\nThis is a Python function that walks a dog a number of steps."},
        {"input-translation", "天気がいいですね、散歩に行きましょう %1",
         "今天天气真好，我们去散步吧"},
        {"selection-translation", "Release notes %1: fixed a crash when the clipboard was empty.",
         ""},
    };
    const QDateTime newest(QDate(2025, 3, 14), QTime(16, 45), Qt::UTC);
    QJsonArray array;
    for (int i = 0; i < fullHistory; ++i) {
        const Template& entry = templates[i % std::size(templates)];
        QJsonObject object;
        object.insert(QStringLiteral("id"),
                      QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        object.insert(QStringLiteral("createdAt"), newest.addSecs(-600 * i).toString(
                                                       QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")));
        object.insert(QStringLiteral("sourceText"), QString::fromUtf8(entry.source).arg(i));
        if (entry.result != nullptr) {
            object.insert(QStringLiteral("resultText"), QString::fromUtf8(entry.result));
        }
        object.insert(QStringLiteral("recordType"), QString::fromLatin1(entry.type));
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

bool writeHistory(const ScratchFolder& folder, benchmark::State& state) {
    QFile file(folder.file());
    if (!file.open(QIODevice::WriteOnly) || file.write(historyFile()) <= 0) {
        state.SkipWithError("cannot write the history file");
        return false;
    }
    return true;
}

void settleLayouts() {
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}

// As the window controller shows it.
void showWindow(HistoryView& view) {
    zeWindowBackground(&view);
    view.resize(800, 550);
    view.show();
    settleLayouts();
}

void type(QWidget* field, QChar letter) {
    const int key = letter == QLatin1Char(' ') ? int(Qt::Key_Space) : letter.toUpper().unicode();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(letter));
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(letter));
    QApplication::sendEvent(field, &release);
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index = std::min(values.size() - 1, size_t(fraction * double(values.size() - 1)));
    return values.at(index);
}

void typeQuery(benchmark::State& state, bool paint, bool dark) {
    ScratchFolder folder;
    if (!writeHistory(folder, state)) {
        return;
    }
    AppearanceManager::apply(dark ? AppAppearanceMode::dark : AppAppearanceMode::light);
    HistoryStore store(folder.file());
    HistoryView view(store);
    showWindow(view);
    QCoreApplication::processEvents();
    QLineEdit* field = view.searchField();
    field->setFocus();

    const QString query = QString::fromUtf16(queryText.data(), qsizetype(queryText.size()));
    std::vector<double> milliseconds;
    qsizetype position = 0;
    for (auto _ : state) {
        if (position == query.size()) {
            // Untimed: back to the whole list.
            field->clear();
            view.viewModel().setSearchText(QString());
            settleLayouts();
            position = 0;
        }
        const auto start = std::chrono::steady_clock::now();
        type(field, query.at(position));
        settleLayouts();
        if (paint) {
            view.repaint();
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        milliseconds.push_back(elapsed.count() * 1000.0);
        ++position;
    }
    if (view.viewModel().searchText() != query.left(position) ||
        (!view.shownCards().isEmpty() && view.shownCards().first()->geometry().top() != 10)) {
        state.SkipWithError("the search did not reach the view");
        return;
    }
    state.counters["median_ms"] = percentile(milliseconds, 0.5);
    state.counters["p90_ms"] = percentile(milliseconds, 0.9);
    state.counters["max_ms"] = percentile(milliseconds, 1.0);
    state.counters["listed"] = double(view.cardList()->records().size());
}

// The first opening: a card for each of the 500 records, the first ones
// laid out and painted.
void BM_OpenFullHistory(benchmark::State& state) {
    ScratchFolder folder;
    if (!writeHistory(folder, state)) {
        return;
    }
    AppearanceManager::apply(AppAppearanceMode::light);
    HistoryStore store(folder.file());
    for (auto _ : state) {
        HistoryView view(store);
        showWindow(view);
        view.repaint();
    }
}

// A step of a live resize: every listed card is measured at the new width.
void BM_ResizeFullHistory(benchmark::State& state) {
    ScratchFolder folder;
    if (!writeHistory(folder, state)) {
        return;
    }
    AppearanceManager::apply(AppAppearanceMode::light);
    HistoryStore store(folder.file());
    HistoryView view(store);
    showWindow(view);
    int width = 800;
    for (auto _ : state) {
        width = width == 800 ? 817 : 800;
        view.resize(width, 550);
        settleLayouts();
        view.repaint();
    }
}

void BM_TypeToLaidOut(benchmark::State& state) {
    typeQuery(state, false, false);
}
void BM_TypeToPainted(benchmark::State& state) {
    typeQuery(state, true, state.range(0) != 0);
}

BENCHMARK(BM_OpenFullHistory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ResizeFullHistory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_TypeToLaidOut)->Iterations(keystrokes)->UseManualTime()->Unit(benchmark::kMillisecond);
// Light, then dark (cards cast a shadow only in the dark).
BENCHMARK(BM_TypeToPainted)
    ->DenseRange(0, 1)
    ->Iterations(keystrokes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
