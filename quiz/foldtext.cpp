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

namespace {

// Three passes move the character at position x (1-based) to the one of r and 2n + 1 - r that
// lies in 1..n, where r = 8x mod (2n + 1): calls move(x - 1, y - 1) for every x of a line of n
// characters, so that a line is made readable, or stored, in one pass with no copy between.
template <typename Move> void forEachMove(std::uint64_t n, Move move)
{
    const std::uint64_t modulus = 2 * n + 1;
    // r follows 8x without a division for each character.
    std::uint64_t r = 0;
    for (std::uint64_t x = 1; x <= n; ++x) {
        r += 8;
        while (r >= modulus)
            r -= modulus;
        const std::uint64_t y = r <= n ? r : modulus - r;
        move(x - 1, y - 1);
    }
}

} // namespace

std::string readableForm(std::string_view stored)
{
    std::string readable;
    readableFormInto(stored, readable);
    return readable;
}

void readableFormInto(std::string_view stored, std::string &readable)
{
    readable.resize(stored.size());
    forEachMove(stored.size(),
                [&](std::uint64_t from, std::uint64_t to) { readable[to] = stored[from]; });
}

std::string storedForm(std::string_view readable)
{
    std::string stored(readable.size(), '\0');
    forEachMove(readable.size(),
                [&](std::uint64_t to, std::uint64_t from) { stored[to] = readable[from]; });
    return stored;
}

void makeStored(std::string &line, std::string &buffer)
{
    buffer.resize(line.size());
    forEachMove(line.size(),
                [&](std::uint64_t to, std::uint64_t from) { buffer[to] = line[from]; });
    line.replace(0, line.size(), buffer);
}
