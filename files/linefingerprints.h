// SPDX-License-Identifier: GPL-3.0-or-later
// A quick "no" for most lines of a base: a bit per fingerprint of a line (its length, its first
// and its last bytes) rules a line out without hashing it whole and searching a map, where a
// million lines are looked up among a few. A bit set only means "look it up": lines share bits,
// and a bit once set stays.
// The on-disk protocol, its files, steps and what a kill leaves: files/PROTOCOL.md.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

class LineFingerprints
{
public:
    void add(std::string_view line)
    {
        if (m_bits.empty())
            m_bits.assign(bitCount / 64, 0);
        const std::size_t bit = of(line);
        m_bits[bit / 64] |= std::uint64_t(1) << (bit % 64);
    }
    bool mayHold(std::string_view line) const
    {
        if (m_bits.empty())
            return false;
        const std::size_t bit = of(line);
        return (m_bits[bit / 64] >> (bit % 64)) & 1;
    }
    void clear() { m_bits.clear(); }

private:
    static constexpr std::size_t bitCount = std::size_t(1) << 22;
    // Inline: a base's million lines are each fingerprinted on every look.
    static std::size_t of(std::string_view line)
    {
        std::uint64_t first = 0;
        std::uint64_t last = 0;
        std::memcpy(&first, line.data(), std::min<std::size_t>(line.size(), 8));
        if (line.size() > 8)
            std::memcpy(&last, line.data() + line.size() - 8, 8);
        std::uint64_t mixed = (first * 0x9E3779B97F4A7C15ull) ^ (last * 0xC2B2AE3D27D4EB4Full) ^
                              (std::uint64_t(line.size()) * 0x165667B19E3779F9ull);
        mixed ^= mixed >> 29;
        return std::size_t(mixed % bitCount);
    }

    std::vector<std::uint64_t> m_bits;
};
