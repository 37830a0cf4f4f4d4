// SPDX-License-Identifier: GPL-3.0-or-later
// Made-up question lines and a scratch folder for the benchmarks. The text is Windows-1251
// Cyrillic of realistic length, so that conversion, splitting and copying cost what they cost
// on a real base; a fixed seed gives every run the same text.
#pragma once

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>

namespace bench {

// "question text [answer]": about `length` bytes, the answer 1 to 40 characters long; one line
// in fifty has no answer, as the sorts treat those apart.
std::string readableQuestion(std::mt19937 &random, std::size_t length);

// A base file's bytes: lines in their stored form, about 100 bytes each, CR LF after each.
std::string baseBytes(int lines, std::uint32_t seed);

// A quiz's bytes: readable lines, about 100 bytes each, CR LF after each.
std::string quizBytes(int lines, std::uint32_t seed);

// A history file's bytes with `lines` question lines, in events of 40 as draws record them. The
// questions are none of baseBytes', as those of real draws are not: they left the base.
std::string historyBytes(int lines);

// A file's bytes read whole with plain read(2) calls: what any reading of it costs at least.
std::string plainRead(const std::string &path);

// The file truncated and rewritten in place, flushed to disk where `flush`: the plainest save.
void plainWrite(const std::string &path, std::string_view bytes, bool flush = true);

// A folder for the benchmark's files, removed with them at the end. QUIZGEN_BENCH_DIR puts it
// on another disk; the default is the system's temporary folder.
const std::string &scratchFolder();
void removeScratchFolder();

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The seconds that work() takes; what it returns, if anything, is kept from being optimised
// away, and is destroyed after the clock has stopped.
template <typename Work> double timed(Work work)
{
    const auto start = Clock::now();
    if constexpr (std::is_void_v<std::invoke_result_t<Work>>) {
        work();
        return secondsSince(start);
    } else {
        const auto result = work();
        const double seconds = secondsSince(start);
        benchmark::DoNotOptimize(result);
        return seconds;
    }
}

} // namespace bench
