// SPDX-License-Identifier: GPL-3.0-or-later
// The base as the one record on disk: a draw is a transaction on its file. Measured here: a
// draw of 40 from a base of a million lines beside writing the same base whole (what the closing
// write-back did before it wrote only a base that differs from the file);
// taking in a file that has not changed beside a draw's transaction; several processes drawing
// one question at a time from one base beside one process alone; and the start-up, timed from
// outside in fresh processes, beside a fresh process that only reads the same bytes.

#include "benchdata.h"
#include "files/basefile.h"
#include "files/savefile.h"
#include "freshprocess.h"
#include "lines/memorylinelist.h"
#include "quiz/draw.h"
#include "quiz/random.h"
#include "ratios.h"
#include "turns.h"

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int largeBase = 1'000'000;
constexpr int smallBase = 10'000;

// A base file of its own for each benchmark, so that their draws never meet.
std::string baseFileOf(const std::string &name, int lines)
{
    const std::string path = bench::scratchFolder() + "/" + name;
    saveFile(path, bench::baseBytes(lines, 3));
    return path;
}

void drawFrom(BaseFile &base, MemoryLineList &quiz, RandomGenerator &random, int count)
{
    base.change([&](LineList &lines) { drawQuestions(lines, quiz, random, count); });
}

void BM_DrawTransaction(benchmark::State &state)
{
    const std::string path = baseFileOf("draw transaction quorbase.txt", largeBase);
    MemoryLineList lines;
    BaseFile base(lines);
    base.load(path);
    MemoryLineList quiz;
    RandomGenerator random(5);
    const auto draw = [&] { return bench::timed([&] { drawFrom(base, quiz, random, 40); }); };
    const std::string copy = path + ".whole";
    const auto writeWhole = [&] { return bench::timed([&] { saveFile(copy, lines); }); };
    bench::takeTurns(state, draw, writeWhole, "per_write_back", "write_back");
    ::unlink(copy.c_str());
    ::unlink(path.c_str());
}
BENCHMARK(BM_DrawTransaction)
    ->Name("Transaction/Draw40From1MLines")
    ->Iterations(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_TakeInUnchanged(benchmark::State &state)
{
    const std::string path = baseFileOf("take-in quorbase.txt", largeBase);
    MemoryLineList lines;
    BaseFile base(lines);
    base.load(path);
    MemoryLineList quiz;
    RandomGenerator random(6);
    const auto takeIn = [&] { return bench::timed([&] { base.takeIn(); }); };
    const auto draw = [&] { return bench::timed([&] { drawFrom(base, quiz, random, 1); }); };
    bench::takeTurns(state, takeIn, draw, "per_draw_transaction", "draw_transaction");
    ::unlink(path.c_str());
}
BENCHMARK(BM_TakeInUnchanged)
    ->Name("Transaction/TakeInUnchanged1MLines")
    ->Iterations(12)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Draws a second of `processes` processes drawing one question at a time from one base of
// 10,000 lines for `seconds`, each as a window does: a transaction a draw.
double drawsPerSecond(int processes, double seconds)
{
    const std::string path = baseFileOf("contended quorbase.txt", smallBase);
    int results[2];
    if (::pipe(results) != 0)
        return 0;
    std::vector<pid_t> children;
    const auto deadline = bench::Clock::now() + std::chrono::duration_cast<bench::Clock::duration>(
                                                    std::chrono::duration<double>(seconds));
    for (int i = 0; i < processes; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            MemoryLineList lines;
            BaseFile base(lines);
            const LockWait patient{std::chrono::seconds(60)};
            base.load(path, patient);
            MemoryLineList quiz;
            RandomGenerator random{std::uint32_t(i)};
            long draws = 0;
            while (bench::Clock::now() < deadline) {
                base.change([&](LineList &list) { drawQuestions(list, quiz, random, 1); }, patient);
                ++draws;
            }
            ::_exit(::write(results[1], &draws, sizeof draws) == sizeof draws ? 0 : 1);
        }
        children.push_back(child);
    }
    ::close(results[1]);
    long total = 0;
    long draws = 0;
    while (::read(results[0], &draws, sizeof draws) == sizeof draws)
        total += draws;
    ::close(results[0]);
    for (const pid_t child : children)
        ::waitpid(child, nullptr, 0);
    ::unlink(path.c_str());
    return double(total) / seconds;
}

void BM_ContendedDraws(benchmark::State &state)
{
    for (auto _ : state) {
        const double one = drawsPerSecond(1, 3);
        const double four = drawsPerSecond(4, 3);
        state.counters["draws_per_second_1_process"] = one;
        state.counters["draws_per_second_4_processes"] = four;
        state.counters["four_per_one"] = one > 0 ? four / one : 0;
    }
}
BENCHMARK(BM_ContendedDraws)
    ->Name("Transaction/OneAtATimeFrom10kLines")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The start-up's extra time for a base of a million lines (a fresh process loading it, less one
// loading a base of one line) beside a fresh process that reads the same bytes into memory it
// keeps. Every process reads from the page cache.
void BM_StartUp(benchmark::State &state)
{
    const std::string large = baseFileOf("start-up quorbase.txt", largeBase);
    const std::string small = baseFileOf("start-up one line quorbase.txt", 1);
    const bench::StartUpMedians medians =
        bench::startUpsByTurns(state, QUIZGEN_STARTUP_PROBE, large, small, [&] {
            return bench::timedRun(
                {"/bin/dd", "if=" + large, "of=/dev/null", "bs=128M", "count=1", "status=none"});
        });
    const double load = medians.large;
    const double empty = medians.oneLine;
    const double read = medians.plainRead;
    state.counters["start_1M_lines_ms"] = load * 1e3;
    state.counters["start_1_line_ms"] = empty * 1e3;
    state.counters["fresh_read_ms"] = read * 1e3;
    state.counters["extra_per_fresh_read"] = read > 0 ? (load - empty) / read : 0;
    ::unlink(large.c_str());
    ::unlink(small.c_str());
}
BENCHMARK(BM_StartUp)
    ->Name("StartUp/FreshProcess1MLines")
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

const bench::RegisterFigure drawTransactionFigure = bench::RegisterFigure::counter(
    "draw 40 from 1M lines, transaction / writing the base whole", "Transaction/Draw40From1MLines",
    "per_write_back", bench::Goal::atMost(1.5));
const bench::RegisterFigure takeInFigure = bench::RegisterFigure::counter(
    "take in an unchanged 1M-line base / a draw's transaction",
    "Transaction/TakeInUnchanged1MLines", "per_draw_transaction", bench::Goal::atMost(0.01));
const bench::RegisterFigure oneProcessFigure = bench::RegisterFigure::counter(
    "draws a second, 1 process, 10k lines", "Transaction/OneAtATimeFrom10kLines",
    "draws_per_second_1_process", bench::Goal::none());
const bench::RegisterFigure fourProcessesFigure = bench::RegisterFigure::counter(
    "draws a second, 4 processes at once, 10k lines", "Transaction/OneAtATimeFrom10kLines",
    "draws_per_second_4_processes", bench::Goal::none());
const bench::RegisterFigure contentionFigure = bench::RegisterFigure::counter(
    "  4 processes / 1 process", "Transaction/OneAtATimeFrom10kLines", "four_per_one",
    bench::Goal::none());
const bench::RegisterFigure startUpFigure = bench::RegisterFigure::counter(
    "start-up: 1M lines less 1 line / fresh process reading the bytes",
    "StartUp/FreshProcess1MLines", "extra_per_fresh_read", bench::Goal::atMost(2));

} // namespace
