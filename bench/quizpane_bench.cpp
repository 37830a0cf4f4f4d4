// SPDX-License-Identifier: GPL-3.0-or-later
// The quiz pane's commands in the real widget, on a quiz of 100,000 lines: each sort against
// numbering, and numbering and marking against loading the same text into the pane at once.
// Commands run in one edit block, as the window's handlers run them, so they make one undo step.
// Each timed part ends once the pane has handled its pending events, which a user waits for as
// well.

#include "benchdata.h"
#include "quiz/numbering.h"
#include "quiz/sorting.h"
#include "quizpane.h"
#include "ratios.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int quizLines = 100'000;

const std::string &quizText()
{
    static const std::string text = bench::quizBytes(quizLines, 3);
    return text;
}

void runCommand(benchmark::State &state, void (*command)(LineList &))
{
    bench::QuizPane pane;
    for (auto _ : state) {
        pane.restore(quizText());
        const auto start = bench::Clock::now();
        pane.inEditBlock([&] { command(pane.lines()); });
        pane.settle();
        state.SetIterationTime(bench::secondsSince(start));
        if (pane.lines().count() != quizLines)
            state.SkipWithError("the command lost lines");
    }
}

// Into an empty pane, so that loading is not charged for clearing the text before it.
void runLoading(benchmark::State &state)
{
    bench::QuizPane pane;
    for (auto _ : state) {
        pane.restore({});
        const auto start = bench::Clock::now();
        pane.lines().load(quizText());
        pane.settle();
        state.SetIterationTime(bench::secondsSince(start));
        if (pane.lines().count() != quizLines)
            state.SkipWithError("loading lost lines");
    }
}

struct PaneCommand
{
    const char *name;
    void (*command)(LineList &);
};

constexpr PaneCommand paneCommands[] = {
    {"Pane/SortAscending", sortByAnswerLengthAscending},
    {"Pane/SortDescending", sortByAnswerLengthDescending},
    {"Pane/Numbering", numberLines},
    {"Pane/Marking", markLines},
};

const bool registered = [] {
    for (const PaneCommand &command : paneCommands)
        benchmark::RegisterBenchmark(command.name, runCommand, command.command)
            ->Iterations(3)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Pane/Loading", runLoading)
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    return true;
}();

const bench::RegisterFigure ascendingFigure("pane, 100k lines: sort ascending / numbering",
                                            "Pane/SortAscending", "Pane/Numbering",
                                            bench::Goal::atMost(3));
const bench::RegisterFigure descendingFigure("pane, 100k lines: sort descending / numbering",
                                             "Pane/SortDescending", "Pane/Numbering",
                                             bench::Goal::atMost(3));
const bench::RegisterFigure numberingFigure("pane, 100k lines: numbering / loading",
                                            "Pane/Numbering", "Pane/Loading",
                                            bench::Goal::atMost(1));
const bench::RegisterFigure markingFigure("pane, 100k lines: marking / loading", "Pane/Marking",
                                          "Pane/Loading", bench::Goal::atMost(1));

} // namespace
