// The draws' random generator: one for the process, seeded once from the clock in whole
// seconds, so that two runs started in the same second draw the same lines.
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
