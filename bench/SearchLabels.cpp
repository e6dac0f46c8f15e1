// Label search over 10,000 tags: one keystroke's query scored against every tag's label names (the
// target: at most 5 ms per query), and against the label names plus the notes.
#include "Utilities/SearchMatcher.h"

#include <QStringList>
#include <benchmark/benchmark.h>

#include <vector>

namespace {

using Item = std::vector<QString>; // the texts of one tag

std::vector<Item> makeItems(bool withNotes) {
    const QStringList labels{"Good",     "Bad",          "Penalty corner",  "Free kick",      "Corner kick",
                             "Turnover", "Shot on goal", "Goalkeeper save", "Counter attack", "Press"};
    std::vector<Item> list;
    for (int i = 0; i < 10'000; ++i) {
        Item item{labels[i % labels.size()], labels[(i * 7 + 3) % labels.size()]};
        if (withNotes) {
            item.push_back(
                QStringLiteral("Button: Row %1 | Lead: 2s, Lag: 3s | player %2").arg(i % 20).arg(i % 23));
        }
        list.push_back(std::move(item));
    }
    return list;
}

void search(benchmark::State& state, const std::vector<Item>& items, const char* text) {
    const SearchMatcher::Query query{QString::fromLatin1(text)};
    for (auto _ : state) {
        int matched = 0;
        for (const Item& item : items) {
            matched += SearchMatcher::matches(query, item) ? 1 : 0;
        }
        benchmark::DoNotOptimize(matched);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(items.size()));
}

void labels(benchmark::State& state, const char* text) {
    static const std::vector<Item> items = makeItems(false);
    search(state, items, text);
}

void labelsAndNotes(benchmark::State& state, const char* text) {
    static const std::vector<Item> items = makeItems(true);
    search(state, items, text);
}

} // namespace

BENCHMARK_CAPTURE(labels, substring, "corner")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(labels, words, "kick corner")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(labels, typo, "cornre")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(labels, noMatch, "zebra crossing")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(labelsAndNotes, substring, "corner")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(labelsAndNotes, words, "kick corner")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(labelsAndNotes, typo, "cornre")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(labelsAndNotes, noMatch, "zebra crossing")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
