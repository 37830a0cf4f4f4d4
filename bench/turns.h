// SPDX-License-Identifier: GPL-3.0-or-later
// Two operations timed by turns, and the ratio of their medians: the way the benchmarks compare
// an operation with its plain counterpart on a machine whose disk and memory drift over seconds.
#pragma once

#include "benchdata.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace bench {

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Runs the measured operation and another by turns, each timing its own work, and gives the
// ratio of their medians. On a disk shared with other work, the state of the page cache and the
// journal drifts over seconds, so two benchmarks run one after the other would mostly measure
// that drift; taking turns exposes both to the same. Medians, because on a busy machine a batch
// of microseconds that is preempted once takes milliseconds. The iteration time is the measured
// one's. Two untimed rounds come first: on a virtual machine, the first 100 MB that a process's
// files or buffers take from memory never used before cost several times what later ones do.
template <typename Measured, typename Other>
void takeTurns(benchmark::State &state, Measured measured, Other other,
               const std::string &ratioName, const std::string &otherName = "plain")
{
    for (int round = 0; round < 2; ++round) {
        measured();
        other();
    }
    std::vector<double> measuredSeconds;
    std::vector<double> otherSeconds;
    bool otherFirst = true;
    for (auto _ : state) {
        double seconds = 0;
        if (otherFirst) {
            otherSeconds.push_back(other());
            seconds = measured();
        } else {
            seconds = measured();
            otherSeconds.push_back(other());
        }
        otherFirst = !otherFirst;
        measuredSeconds.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    const double measuredMedian = median(measuredSeconds);
    const double otherMedian = median(otherSeconds);
    state.counters["median_ms"] = measuredMedian * 1e3;
    state.counters[otherName + "_median_ms"] = otherMedian * 1e3;
    state.counters[ratioName] = otherMedian > 0 ? measuredMedian / otherMedian : 0;
}

} // namespace bench
