// A quick "no" for most lines of a base: a bit per fingerprint of a line (its length, its first
// and its last bytes) rules a line out without hashing it whole and searching a map, where a
// million lines are looked up among a few. A bit set only means "look it up": lines share bits,
// and a bit once set stays.
// The on-disk protocol, its files, steps and what a kill leaves: files/PROTOCOL.md.
#pragma once

#include <cstdint>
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
    static std::size_t of(std::string_view line);

    std::vector<std::uint64_t> m_bits;
};
