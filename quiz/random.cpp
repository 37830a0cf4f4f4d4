// SPDX-License-Identifier: GPL-3.0-or-later
#include "quiz/random.h"

#include <chrono>
#include <unistd.h>

namespace {

// splitmix64's finaliser: every bit of the input moves every bit of the output.
std::uint64_t mixed(std::uint64_t value)
{
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

} // namespace

std::uint32_t freshSeed()
{
    std::uint64_t device = 0;
    try {
        std::random_device random;
        device = (std::uint64_t(random()) << 32) | random();
    } catch (const std::exception &) {
        // No random device here: the clock and the process still tell two windows apart.
    }
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch();
    std::uint64_t seed = mixed(std::uint64_t(now.count()));
    seed = mixed(seed ^ std::uint64_t(::getpid()));
    seed = mixed(seed ^ device);
    return std::uint32_t(seed ^ (seed >> 32));
}
