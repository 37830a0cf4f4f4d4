// SPDX-License-Identifier: GPL-3.0-or-later
// quizbase check over a base of a million lines: with its search for groups of alike questions
// beside the same check without it. One line in a hundred is an earlier line again in capitals,
// as bases filled before imports kept such copies out hold them.

#include "benchdata.h"
#include "quiz/foldtext.h"
#include "ratios.h"
#include "tools/basetext.h"
#include "turns.h"

#include <benchmark/benchmark.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int baseLines = 1'000'000;

// The made-up base, every hundredth line replaced by the line fifty before it in capitals.
std::string baseWithAlikeCopies()
{
    const std::string bytes = bench::baseBytes(baseLines, 5);
    std::vector<std::string> lines;
    lines.reserve(baseLines);
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = bytes.find("\r\n", start);
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    for (std::size_t i = 100; i < lines.size(); i += 100) {
        std::string readable = readableForm(lines[i - 50]);
        for (char &c : readable)
            if (static_cast<unsigned char>(c) >= 0xE0)
                c = char(static_cast<unsigned char>(c) - 0x20);
        lines[i] = storedForm(readable);
    }
    std::string base;
    base.reserve(bytes.size());
    for (const std::string &line : lines)
        base += line + "\r\n";
    return base;
}

// Read from the page cache and checked, as the command does, by turns with the same check that
// leaves alike questions aside.
void BM_CheckWithSimilar(benchmark::State &state)
{
    const std::string path = bench::scratchFolder() + "/check quorbase.txt";
    bench::plainWrite(path, baseWithAlikeCopies());
    std::size_t found = 0;
    const auto check = [&](bool similar) {
        return bench::timed([&] {
            const CheckReport report =
                checkBase(bench::plainRead(path), {.problems = true, .similar = similar});
            found = report.findings.size();
            return report.questions;
        });
    };
    std::size_t withSimilar = 0;
    std::size_t without = 0;
    bench::takeTurns(
        state,
        [&] {
            const double seconds = check(true);
            withSimilar = found;
            return seconds;
        },
        [&] {
            const double seconds = check(false);
            without = found;
            return seconds;
        },
        "per_check_without_similar", "without_similar");
    // The copies are found, each with its line fifty before.
    if (withSimilar - without < std::size_t(baseLines / 100 - 1))
        state.SkipWithError("the alike copies were not all found");
    state.counters["groups"] = double(withSimilar - without);
    ::unlink(path.c_str());
}
BENCHMARK(BM_CheckWithSimilar)
    ->Name("Check/SimilarIn1MLines")
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

const bench::RegisterFigure checkFigure = bench::RegisterFigure::counter(
    "quizbase check of 1M lines with the search for alike questions / without it",
    "Check/SimilarIn1MLines", "per_check_without_similar", bench::Goal::atMost(3));

} // namespace
