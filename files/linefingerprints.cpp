/*
 * Maps a line to one bit by mixing its length with its first and last eight bytes, so equal lines
 * always share a bit.
 */
#include "files/linefingerprints.h"

#include <algorithm>
#include <cstring>

std::size_t LineFingerprints::of(std::string_view line)
{
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::memcpy(&first, line.data(), std::min<std::size_t>(line.size(), 8));
    // A line of eight bytes or fewer leaves `last` at zero.
    if (line.size() > 8)
        std::memcpy(&last, line.data() + line.size() - 8, 8);
    std::uint64_t mixed = (first * 0x9E3779B97F4A7C15ull) ^ (last * 0xC2B2AE3D27D4EB4Full) ^
                          (std::uint64_t(line.size()) * 0x165667B19E3779F9ull);
    mixed ^= mixed >> 29;
    return std::size_t(mixed % bitCount);
}
