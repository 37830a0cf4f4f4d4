// SPDX-License-Identifier: GPL-3.0-or-later
// The history window's list over a history of a million lines: building its index of events
// (one pass that finds each event, checks it is whole and keeps where it lies) beside plainly
// reading the same file.

#include "benchdata.h"
#include "files/history.h"
#include "files/historyindex.h"
#include "files/savefile.h"
#include "ratios.h"
#include "turns.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t historyLines = 1'000'000;

struct LargeHistory
{
    std::string path;
    std::size_t events = 0;
};

// Draws of 40 stored questions, as a window records them: 42 lines an event.
const LargeHistory &largeHistoryFile()
{
    static const std::unique_ptr<LargeHistory> file = [] {
        auto made = std::make_unique<LargeHistory>();
        const std::string questions = bench::baseBytes(100'000, 3);
        std::string bytes(historyFileHeader());
        std::size_t at = 0;
        for (std::size_t lines = 1; lines < historyLines; lines += 42) {
            HistoryEvent event{"2026-12-12T23:14:05+03:00", "anna", "host1", HistoryKind::Draw, {}};
            while (event.questions.size() < 40) {
                const std::size_t end = questions.find("\r\n", at);
                event.questions.push_back(questions.substr(at, end - at));
                at = end + 2 < questions.size() ? end + 2 : 0;
            }
            bytes += formatHistoryEvent(event);
            ++made->events;
        }
        made->path = bench::scratchFolder() + "/quorbase.txt.history";
        saveFile(made->path, bytes);
        return made;
    }();
    return *file;
}

void BM_IndexHistory(benchmark::State &state)
{
    const LargeHistory &file = largeHistoryFile();
    const auto index = [&] {
        std::size_t events = 0;
        const double seconds = bench::timed([&] {
            const HistoryIndex index = HistoryIndex::read(file.path);
            events = index.size();
        });
        if (events != file.events)
            state.SkipWithError("the index lost events");
        return seconds;
    };
    bench::takeTurns(
        state, index, [&] { return bench::timed([&] { return bench::plainRead(file.path); }); },
        "per_plain_read");
}
BENCHMARK(BM_IndexHistory)
    ->Name("History/IndexMillionLines")
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

const bench::RegisterFigure indexFigure = bench::RegisterFigure::counter(
    "index a 1M-line history / plain read", "History/IndexMillionLines", "per_plain_read",
    bench::Goal::none());

} // namespace
