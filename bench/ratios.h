// SPDX-License-Identifier: GPL-3.0-or-later
// The figures the benchmarks exist for are ratios of two benchmarks of the same run, not the
// times themselves, which depend on the machine. Each benchmark file names its ratios here, and
// the run prints them, against their goals, after the usual table.
#pragma once

#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct Goal
{
    enum class Kind { None, AtMost, Below, AtLeast };
    Kind kind = Kind::None;
    double limit = 0;

    static Goal atMost(double limit) { return {Kind::AtMost, limit}; }
    static Goal below(double limit) { return {Kind::Below, limit}; }
    static Goal atLeast(double limit) { return {Kind::AtLeast, limit}; }
    static Goal none() { return {}; }
};

// A benchmark is named as in the table, without the iteration and timing suffixes:
// "Base/LoadBase", "Draw/Batch40/1000000".
struct Figure
{
    std::string label;
    std::string numerator;
    std::string denominator; // empty: the figure is the numerator's counter
    std::string counter;
    Goal goal;
};

// Registers at static initialisation, so that each benchmark file keeps its ratios beside its
// benchmarks.
struct RegisterFigure
{
    RegisterFigure(const std::string &label, const std::string &numerator,
                   const std::string &denominator, Goal goal);
    // A counter of one benchmark, reported as it is.
    static RegisterFigure counter(const std::string &label, const std::string &benchmark,
                                  const std::string &counter, Goal goal);

private:
    RegisterFigure() = default;
};

// The console table as usual, and the figures after it.
class FigureReporter : public benchmark::ConsoleReporter
{
public:
    explicit FigureReporter(OutputOptions options) : ConsoleReporter(options) {}
    void ReportRuns(const std::vector<Run> &runs) override;
    // Prints every figure whose benchmarks ran; returns how many missed their goal.
    int printFigures(std::ostream &out) const;

private:
    struct Result
    {
        double seconds = 0; // real time of one iteration (manual time where a benchmark sets it)
        std::map<std::string, double> counters;
    };
    std::map<std::string, Result> m_results;
};

} // namespace bench
