// SPDX-License-Identifier: GPL-3.0-or-later
// The draws' random generator: one for the window, seeded once as it opens.
#pragma once

#include <cstdint>
#include <random>

class RandomGenerator
{
public:
    explicit RandomGenerator(std::uint32_t seed = 0) : m_engine(seed) {}

    void seed(std::uint32_t seed) { m_engine.seed(seed); }
    // 0 to 2147483647.
    std::int32_t next() { return std::int32_t(m_engine() >> 1); }

private:
    std::mt19937 m_engine;
};

// A seed that differs between two windows started at the same moment, on one host or on two
// sharing a base: the clock to the nanosecond, the process id and the system's random device,
// mixed. A clock in whole seconds gave two windows started together the same questions.
std::uint32_t freshSeed();
