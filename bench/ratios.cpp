// SPDX-License-Identifier: GPL-3.0-or-later
#include "ratios.h"

#include <cstdio>
#include <ostream>

namespace bench {

namespace {

// A function-local static is built on first call, so RegisterFigure objects constructed during
// static initialisation in any benchmark file find the list ready.
std::vector<Figure> &figures()
{
    static std::vector<Figure> all;
    return all;
}

// Text for the goal column: a limit of 1.2 with AtMost prints "<= 1.2", since %g drops trailing
// zeros; a None goal prints "-".
std::string goalText(const Goal &goal)
{
    char text[32];
    switch (goal.kind) {
    case Goal::Kind::AtMost:
        std::snprintf(text, sizeof text, "<= %g", goal.limit);
        return text;
    case Goal::Kind::Below:
        std::snprintf(text, sizeof text, "< %g", goal.limit);
        return text;
    case Goal::Kind::AtLeast:
        std::snprintf(text, sizeof text, ">= %g", goal.limit);
        return text;
    case Goal::Kind::None:
        break;
    }
    return "-";
}

// A None goal always counts as met, so it never adds to the count printFigures returns.
bool met(const Goal &goal, double value)
{
    switch (goal.kind) {
    case Goal::Kind::AtMost:
        return value <= goal.limit;
    case Goal::Kind::Below:
        return value < goal.limit;
    case Goal::Kind::AtLeast:
        return value >= goal.limit;
    case Goal::Kind::None:
        break;
    }
    return true;
}

} // namespace

RegisterFigure::RegisterFigure(const std::string &label, const std::string &numerator,
                               const std::string &denominator, Goal goal)
{
    figures().push_back({label, numerator, denominator, {}, goal});
}

RegisterFigure RegisterFigure::counter(const std::string &label, const std::string &benchmark,
                                       const std::string &counter, Goal goal)
{
    // The empty denominator marks this as a counter figure; the returned object carries nothing,
    // since pushing onto the list is the registration.
    figures().push_back({label, benchmark, {}, counter, goal});
    return {};
}

void FigureReporter::ReportRuns(const std::vector<Run> &runs)
{
    // Keeps one Result per benchmark name, holding its seconds per iteration and its counters,
    // then hands the same runs to the console table.
    for (const Run &run : runs) {
        if (run.error_occurred)
            continue;
        // With repetitions, the median stands for the benchmark.
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.run_type == Run::RT_Aggregate && !median)
            continue;
        // Function name plus arguments, for example "Draw/Batch40/1000000", is the key figures use
        // to find this result.
        std::string name = run.run_name.function_name;
        if (!run.run_name.args.empty())
            name += "/" + run.run_name.args;
        Result &result = m_results[name];
        // The adjusted time is in the run's own unit, so dividing by that unit's multiplier gives
        // seconds: 250 ms becomes 0.25.
        result.seconds =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        for (const auto &[counterName, counter] : run.counters)
            result.counters[counterName] = counter.value;
    }
    ConsoleReporter::ReportRuns(runs);
}

int FigureReporter::printFigures(std::ostream &out) const
{
    int missed = 0;
    bool header = false;
    // A figure is skipped without a line if its benchmark, its counter or its denominator did not
    // run, or if the denominator timed zero.
    for (const Figure &figure : figures()) {
        const auto numerator = m_results.find(figure.numerator);
        if (numerator == m_results.end())
            continue;
        double value = 0;
        if (figure.denominator.empty()) {
            const auto counter = numerator->second.counters.find(figure.counter);
            if (counter == numerator->second.counters.end())
                continue;
            value = counter->second;
        } else {
            const auto denominator = m_results.find(figure.denominator);
            if (denominator == m_results.end() || denominator->second.seconds <= 0)
                continue;
            // For example, 0.6 s for sorting over 0.3 s for numbering gives 2.0, which meets
            // atMost(3).
            value = numerator->second.seconds / denominator->second.seconds;
        }
        if (!header) {
            out << "\nFigures of this run (ratios in one run):\n";
            header = true;
        }
        const bool ok = met(figure.goal, value);
        missed += ok ? 0 : 1;
        // Small ratios keep three significant digits, not three decimals that would read 0.000.
        char line[256];
        // 0.0042 prints as 4.20e-03; exactly zero keeps the fixed format.
        std::snprintf(line, sizeof line,
                      value != 0 && value < 0.01 ? "  %-64s %9.2e   goal %-7s %s\n"
                                                 : "  %-64s %9.3f   goal %-7s %s\n",
                      figure.label.c_str(), value, goalText(figure.goal).c_str(),
                      figure.goal.kind == Goal::Kind::None ? "" : (ok ? "met" : "MISSED"));
        out << line;
    }
    return missed;
}

} // namespace bench
