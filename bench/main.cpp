// SPDX-License-Identifier: GPL-3.0-or-later
// The benchmarks' entry: one application for the quiz pane's benchmarks, offscreen unless told
// otherwise, and the figures of the run printed after the table.

#include "benchdata.h"
#include "ratios.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string_view>
#include <unistd.h>

namespace {

// The library keeps its own console options to itself once a reporter of ours prints the
// table, so the two flags that shape the table are read here as well.
benchmark::ConsoleReporter::OutputOptions consoleOptions(int argc, char *argv[])
{
    std::string_view color = "auto";
    bool tabular = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.starts_with("--benchmark_color="))
            color = argument.substr(std::strlen("--benchmark_color="));
        else if (argument.starts_with("--benchmark_counters_tabular="))
            tabular = argument.ends_with("=true") || argument.ends_with("=1") ||
                      argument.ends_with("=yes");
    }
    const char *term = std::getenv("TERM");
    const bool terminal =
        ::isatty(STDOUT_FILENO) && term != nullptr && std::string_view(term) != "dumb";
    const bool colored =
        color == "auto" ? terminal : color == "true" || color == "yes" || color == "1";
    int options = benchmark::ConsoleReporter::OO_None;
    if (colored)
        options |= benchmark::ConsoleReporter::OO_Color;
    if (tabular)
        options |= benchmark::ConsoleReporter::OO_Tabular;
    return benchmark::ConsoleReporter::OutputOptions(options);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    const auto options = consoleOptions(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::FigureReporter reporter(options);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printFigures(std::cout);
    benchmark::Shutdown();
    bench::removeScratchFolder();
    return 0;
}
