// SPDX-License-Identifier: GPL-3.0-or-later
#include "quiz/foldtext.h"

#include <cstdint>

std::string FoldText(std::string_view line)
{
    const std::size_t n = line.size();
    std::string folded(n, '\0');
    std::size_t back = n;  // 1-based, runs down
    std::size_t front = 1; // 1-based, runs up
    for (std::size_t p = 0; p < n;) {
        folded[p++] = line[--back];
        if (p < n)
            folded[p++] = line[front++ - 1];
    }
    return folded;
}

std::string readableForm(std::string_view stored)
{
    std::string readable;
    readableFormInto(stored, readable);
    return readable;
}

void readableFormInto(std::string_view stored, std::string &readable)
{
    // Three passes move the character at position x (1-based) to y, the one of r and
    // 2n + 1 - r in 1..n for r = 8x mod (2n + 1): one pass of that rule, with no copy between
    // passes; storedForm walks it the other way.
    const std::uint64_t n = stored.size();
    const std::uint64_t modulus = 2 * n + 1;
    readable.resize(stored.size());
    std::uint64_t r = 0;
    for (std::uint64_t x = 1; x <= n; ++x) {
        r += 8;
        while (r >= modulus)
            r -= modulus;
        const std::uint64_t y = r <= n ? r : modulus - r;
        readable[y - 1] = stored[x - 1];
    }
}

std::string storedForm(std::string_view readable)
{
    // Three passes move the character at position x (1-based) to the one of r and 2n + 1 - r
    // that lies in 1..n, where r = 8x mod (2n + 1).
    const std::uint64_t n = readable.size();
    const std::uint64_t modulus = 2 * n + 1;
    std::string stored(readable.size(), '\0');
    // r follows 8x without a division for each character.
    std::uint64_t r = 0;
    for (std::uint64_t x = 1; x <= n; ++x) {
        r += 8;
        while (r >= modulus)
            r -= modulus;
        const std::uint64_t y = r <= n ? r : modulus - r;
        stored[x - 1] = readable[y - 1];
    }
    return stored;
}
