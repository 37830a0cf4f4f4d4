// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a line: the stored form and the readable form undo each other, the readable form
// is three folds, and a fold only moves bytes about.
#include "fuzz_check.h"
#include "quiz/foldtext.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using fuzzcheck::same;

namespace {

// One fold as it is described, taking from the back and the front by turns: s[n], s[1],
// s[n-1], s[2], ... until the two meet.
std::string plainFold(std::string_view s)
{
    std::string folded;
    std::size_t front = 0;
    std::size_t back = s.size();
    while (front < back) {
        folded += s[--back];
        if (front < back)
            folded += s[front++];
    }
    return folded;
}

std::array<std::size_t, 256> byteCounts(std::string_view s)
{
    std::array<std::size_t, 256> counts{};
    for (const char c : s)
        ++counts[static_cast<unsigned char>(c)];
    return counts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char *>(data), size);

    const std::string folded = FoldText(line);
    same({"FoldText keeps the length"}, (long long)line.size(), (long long)folded.size());
    fuzzcheck::holds({"FoldText keeps every byte, as many times as it was there"}, byteCounts(line) == byteCounts(folded));
    same({"FoldText against the plain fold"}, plainFold(line), folded);

    const std::string readable = readableForm(line);
    same({"readableForm is three FoldText passes"}, FoldText(FoldText(FoldText(line))), readable);
    same({"readableForm is three plain folds"}, plainFold(plainFold(plainFold(line))), readable);

    same({"readableForm(storedForm(line))"}, line, readableForm(storedForm(line)));
    same({"storedForm(readableForm(line))"}, line, storedForm(readable));
    return 0;
}
