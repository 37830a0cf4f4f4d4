// SPDX-License-Identifier: GPL-3.0-or-later
// The fast sorts against the plain selection sort that defines them, on 5,000 lines, in the
// quiz pane's widget and in the in-memory list. The plain sort reads every line again for each
// comparison, so it takes seconds where the fast one takes milliseconds: one iteration of it is
// enough.

#include "benchdata.h"
#include "lines/memorylinelist.h"
#include "quiz/sorting.h"
#include "quizpane.h"
#include "ratios.h"
#include "support/plainsort.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

constexpr int sortLines = 5'000;

const std::string &sortText()
{
    static const std::string text = bench::quizBytes(sortLines, 4);
    return text;
}

using Sort = void (*)(LineList &);

void sortInPane(benchmark::State &state, Sort sort)
{
    bench::QuizPane pane;
    for (auto _ : state) {
        pane.restore(sortText());
        const auto start = bench::Clock::now();
        pane.inEditBlock([&] { sort(pane.lines()); });
        pane.settle();
        state.SetIterationTime(bench::secondsSince(start));
    }
}

void sortInMemory(benchmark::State &state, Sort sort)
{
    for (auto _ : state) {
        MemoryLineList lines;
        lines.load(sortText());
        const auto start = bench::Clock::now();
        sort(lines);
        state.SetIterationTime(bench::secondsSince(start));
    }
}

struct SortPair
{
    const char *name; // "PaneAscending": "Plain/PaneAscending" against "Fast/PaneAscending"
    bool inPane;
    Sort plain;
    Sort fast;
};

const SortPair sortPairs[] = {
    {"PaneAscending", true, plainSortAscending, sortByAnswerLengthAscending},
    {"PaneDescending", true, plainSortDescending, sortByAnswerLengthDescending},
    {"MemoryAscending", false, plainSortAscending, sortByAnswerLengthAscending},
    {"MemoryDescending", false, plainSortDescending, sortByAnswerLengthDescending},
};

const bool registered = [] {
    for (const SortPair &pair : sortPairs) {
        const auto run = pair.inPane ? sortInPane : sortInMemory;
        const std::string plainName = std::string("Plain/") + pair.name;
        const std::string fastName = std::string("Fast/") + pair.name;
        benchmark::RegisterBenchmark(plainName.c_str(), run, pair.plain)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(fastName.c_str(), run, pair.fast)
            ->Iterations(pair.inPane ? 10 : 20)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        const std::string label = std::string("5k lines ") +
                                  (pair.inPane ? "in the pane" : "in memory") +
                                  ": plain / fast sort " +
                                  (plainName.ends_with("Ascending") ? "ascending" : "descending");
        bench::RegisterFigure(label, plainName, fastName, bench::Goal::none());
    }
    return true;
}();

} // namespace
