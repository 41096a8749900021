// Save and search over a full history (500 records). A save costs the main
// thread the change in memory and the hand-over to the store's writer; the
// writer rewrites the whole file on its own thread (SaveAndWrite: both, as
// one after the other). Every search scans the whole list.
#include "ScratchHistory.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int fullHistory = HistoryStore::maximumRecords;

// A history like a real one: recognised paragraphs of a few hundred
// characters, half of them with a translation.
void fill(HistoryStore& store) {
    const QString paragraph = QStringLiteral(
        "The quick brown fox jumps over the lazy dog while the recogniser reads line %1 "
        "of a screenshot full of text. 敏捷的棕色狐狸跳过了懒狗。");
    for (int i = 0; i < fullHistory; ++i) {
        const QString source = paragraph.arg(i).repeated(3);
        store.save(source, i % 2 == 0 ? std::optional<QString>(source.toUpper()) : std::nullopt,
                   QStringLiteral("capture-translation"));
    }
}

void BM_SaveIntoFullHistory(benchmark::State& state) {
    ScratchFolder folder;
    HistoryStore store(folder.file());
    fill(store);
    for (auto _ : state) {
        store.save(QStringLiteral("A new recognition"), std::nullopt,
                   QStringLiteral("capture-ocr"));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SaveIntoFullHistory)->Unit(benchmark::kMillisecond);

void BM_SaveAndWriteFullHistory(benchmark::State& state) {
    ScratchFolder folder;
    HistoryStore store(folder.file());
    fill(store);
    store.flush();
    for (auto _ : state) {
        store.save(QStringLiteral("A new recognition"), std::nullopt,
                   QStringLiteral("capture-ocr"));
        store.flush();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SaveAndWriteFullHistory)->Unit(benchmark::kMillisecond);

void BM_UpdateLatestResultInFullHistory(benchmark::State& state) {
    ScratchFolder folder;
    HistoryStore store(folder.file());
    fill(store);
    // The oldest record: the whole list is compared.
    const QString oldest = store.records().last().sourceText;
    for (auto _ : state) {
        store.updateLatestResult(oldest, QStringLiteral("translated"));
    }
}
BENCHMARK(BM_UpdateLatestResultInFullHistory)->Unit(benchmark::kMillisecond);

void BM_SearchFullHistory(benchmark::State& state, const char* query) {
    ScratchFolder folder;
    HistoryStore store(folder.file());
    fill(store);
    const QString text = QString::fromUtf8(query);
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.search(text));
    }
}
BENCHMARK_CAPTURE(BM_SearchFullHistory, everyRecord, "fox")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SearchFullHistory, noRecord, "zebra")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SearchFullHistory, chinese, "懒狗")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SearchFullHistory, blank, "  ")->Unit(benchmark::kMicrosecond);

void BM_LoadFullHistory(benchmark::State& state) {
    ScratchFolder folder;
    {
        HistoryStore store(folder.file());
        fill(store);
    }
    for (auto _ : state) {
        HistoryStore store(folder.file());
        benchmark::DoNotOptimize(store.records().size());
    }
}
BENCHMARK(BM_LoadFullHistory)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
