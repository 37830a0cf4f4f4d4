// SPDX-License-Identifier: GPL-3.0-or-later
// A program timed from outside, as a user waits for it: from its start in a fresh process until
// it has ended. The start-up benchmarks compare such processes with one another.
#pragma once

#include "benchdata.h"
#include "turns.h"

#include <benchmark/benchmark.h>
#include <cerrno>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace bench {

// Seconds from starting a program until it has ended; -1 where it failed.
inline double timedRun(const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t child = 0;
    if (::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const double seconds = secondsSince(start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// A start-up on a large base and on one of a single line (what every start-up costs alone),
// beside a plain read of the same files: their medians over the benchmark's iterations.
struct StartUpMedians
{
    double large;
    double oneLine;
    double plainRead;
};

// Runs the three by turns, each first in its turn now and then, after two untimed rounds; the
// iteration time is the large start-up's.
inline StartUpMedians startUpsByTurns(benchmark::State &state, const std::string &probe,
                                      const std::string &largeBase, const std::string &oneLineBase,
                                      const std::function<double()> &plainRead)
{
    const auto startUp = [&](const std::string &base) { return timedRun({probe, base}); };
    for (int round = 0; round < 2; ++round) {
        startUp(largeBase);
        startUp(oneLineBase);
        plainRead();
    }
    std::vector<double> larges;
    std::vector<double> oneLines;
    std::vector<double> reads;
    int turn = 0;
    for (auto _ : state) {
        for (int k = 0; k < 3; ++k) {
            switch ((turn + k) % 3) {
            case 0:
                larges.push_back(startUp(largeBase));
                break;
            case 1:
                oneLines.push_back(startUp(oneLineBase));
                break;
            default:
                reads.push_back(plainRead());
                break;
            }
        }
        ++turn;
        state.SetIterationTime(larges.back());
        if (larges.back() < 0 || oneLines.back() < 0 || reads.back() < 0)
            state.SkipWithError("a process failed");
    }
    return {median(larges), median(oneLines), median(reads)};
}

} // namespace bench
