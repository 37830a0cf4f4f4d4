// SPDX-License-Identifier: GPL-3.0-or-later
// What the history beside the base costs: a draw of 40 from a million lines with its history
// beside the same draw where no history can be kept; the start-up on a million lines with a
// history of 100,000 question lines, timed from outside in fresh processes, beside a fresh
// process that only reads both files; and taking in a base and a history that nobody changed
// beside a draw's transaction.

#include "benchdata.h"
#include "files/basefile.h"
#include "files/history.h"
#include "files/savefile.h"
#include "freshprocess.h"
#include "lines/memorylinelist.h"
#include "quiz/draw.h"
#include "quiz/random.h"
#include "ratios.h"
#include "turns.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int largeBase = 1'000'000;
constexpr int historyLines = 100'000;

enum class History { Kept, Impossible };

// A base file of its own for each benchmark, with a history of `lines` question lines beside it,
// or a folder in the history's place, which the base takes as "no history can be kept here".
std::string baseWithHistory(const std::string &name, int baseLines, History history,
                            int lines = historyLines)
{
    const std::string path = bench::scratchFolder() + "/" + name;
    saveFile(path, bench::baseBytes(baseLines, 3));
    const std::string historyPath = historyPathFor(path);
    if (history == History::Kept)
        saveFile(historyPath, bench::historyBytes(lines));
    else
        std::filesystem::create_directory(historyPath);
    return path;
}

void removeBase(const std::string &path)
{
    ::unlink(path.c_str());
    std::filesystem::remove(historyPathFor(path));
}

// Skips the benchmark where the base does not keep a history as the comparison needs.
bool keepsHistory(benchmark::State &state, const BaseFile &base, History expected)
{
    if (base.historyProblem().empty() == (expected == History::Kept))
        return true;
    state.SkipWithError(expected == History::Kept
                            ? ("no history kept: " + base.historyProblem()).c_str()
                            : "a history is kept where none can be");
    return false;
}

void drawFrom(BaseFile &base, MemoryLineList &quiz, RandomGenerator &random, int count)
{
    base.change([&](LineList &lines) { drawQuestions(lines, quiz, random, count); });
}

void BM_DrawWithHistory(benchmark::State &state)
{
    const std::string kept = baseWithHistory("history kept quorbase.txt", largeBase, History::Kept);
    const std::string none =
        baseWithHistory("no history quorbase.txt", largeBase, History::Impossible);
    MemoryLineList keptLines;
    BaseFile keptBase(keptLines);
    keptBase.load(kept);
    MemoryLineList noneLines;
    BaseFile noneBase(noneLines);
    noneBase.load(none);
    if (keepsHistory(state, keptBase, History::Kept) &&
        keepsHistory(state, noneBase, History::Impossible)) {
        MemoryLineList keptQuiz;
        MemoryLineList noneQuiz;
        // The same seed: both draw the same lines from the same base.
        RandomGenerator keptRandom(5);
        RandomGenerator noneRandom(5);
        const auto withHistory = [&] {
            return bench::timed([&] { drawFrom(keptBase, keptQuiz, keptRandom, 40); });
        };
        const auto withoutHistory = [&] {
            return bench::timed([&] { drawFrom(noneBase, noneQuiz, noneRandom, 40); });
        };
        bench::takeTurns(state, withHistory, withoutHistory, "per_draw_without_history",
                         "without_history");
    }
    removeBase(kept);
    removeBase(none);
}
BENCHMARK(BM_DrawWithHistory)
    ->Name("History/Draw40From1MLines")
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The start-up's extra time for a base of a million lines with a history of 100,000 lines (a
// fresh process loading both, less one loading a base of one line with an empty history) beside
// a fresh process that reads both files into memory it keeps. Every process reads from the page
// cache.
void BM_StartUpWithHistory(benchmark::State &state)
{
    const std::string large =
        baseWithHistory("start-up with history quorbase.txt", largeBase, History::Kept);
    const std::string small =
        baseWithHistory("start-up one line quorbase.txt", 1, History::Kept, 0);
    const bench::StartUpMedians medians =
        bench::startUpsByTurns(state, QUIZGEN_STARTUP_PROBE, large, small, [&] {
            return bench::timedRun({QUIZGEN_READ_PROBE, large, historyPathFor(large)});
        });
    const double load = medians.large;
    const double empty = medians.oneLine;
    const double read = medians.plainRead;
    state.counters["start_1M_lines_100k_history_ms"] = load * 1e3;
    state.counters["start_1_line_ms"] = empty * 1e3;
    state.counters["fresh_read_both_ms"] = read * 1e3;
    state.counters["extra_per_fresh_read"] = read > 0 ? (load - empty) / read : 0;
    state.counters["whole_per_fresh_read"] = read > 0 ? load / read : 0;
    removeBase(large);
    removeBase(small);
}
BENCHMARK(BM_StartUpWithHistory)
    ->Name("History/StartUp1MLines100kHistory")
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Taking in a base and a history that nobody changed, in the steady state. A file's stamp taken
// within the file system's tick of its last write (20 ms where stamps have nanoseconds) cannot
// tell a later write in the same tick, so the first look after a draw reads the base again
// whole; that look is made outside the timing, after the tick has passed, and reported apart.
void BM_TakeInUnchangedWithHistory(benchmark::State &state)
{
    const std::string path =
        baseWithHistory("take-in with history quorbase.txt", largeBase, History::Kept);
    MemoryLineList lines;
    BaseFile base(lines);
    base.load(path);
    if (keepsHistory(state, base, History::Kept)) {
        MemoryLineList quiz;
        RandomGenerator random(6);
        std::vector<double> firstLooks;
        const auto takeIn = [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            firstLooks.push_back(bench::timed([&] { base.takeIn(); }));
            return bench::timed([&] { base.takeIn(); });
        };
        const auto draw = [&] { return bench::timed([&] { drawFrom(base, quiz, random, 1); }); };
        bench::takeTurns(state, takeIn, draw, "per_draw_transaction", "draw_transaction");
        state.counters["first_look_after_a_draw_ms"] = bench::median(firstLooks) * 1e3;
    }
    removeBase(path);
}
BENCHMARK(BM_TakeInUnchangedWithHistory)
    ->Name("History/TakeInUnchanged1MLines100kHistory")
    ->Iterations(12)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

const bench::RegisterFigure drawFigure = bench::RegisterFigure::counter(
    "draw 40 from 1M lines: with its history / where none can be kept", "History/Draw40From1MLines",
    "per_draw_without_history", bench::Goal::atMost(1.1));
const bench::RegisterFigure startUpFigure = bench::RegisterFigure::counter(
    "start-up: 1M lines and 100k-line history less 1 line / fresh process reading both",
    "History/StartUp1MLines100kHistory", "extra_per_fresh_read", bench::Goal::atMost(2));
const bench::RegisterFigure startUpWholeFigure = bench::RegisterFigure::counter(
    "  the whole start-up / fresh process reading both", "History/StartUp1MLines100kHistory",
    "whole_per_fresh_read", bench::Goal::none());
const bench::RegisterFigure takeInFigure = bench::RegisterFigure::counter(
    "take in an unchanged 1M-line base and 100k-line history / a draw's transaction",
    "History/TakeInUnchanged1MLines100kHistory", "per_draw_transaction", bench::Goal::atMost(0.01));
const bench::RegisterFigure firstLookFigure = bench::RegisterFigure::counter(
    "  the first look after a draw, ms (reads the base again once)",
    "History/TakeInUnchanged1MLines100kHistory", "first_look_after_a_draw_ms", bench::Goal::none());

} // namespace
