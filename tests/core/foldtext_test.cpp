// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/cp1251.h"
#include "quiz/foldtext.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

struct FoldRow
{
    std::string name;
    std::string line;
    std::string onePass;
    std::string twoPasses;
    std::string threePasses;
};

std::ostream &operator<<(std::ostream &out, const FoldRow &row)
{
    return out << row.name;
}

class FoldTextPasses : public testing::TestWithParam<FoldRow>
{
};

// Each pass works on the result of the one before, and the stored form undoes all three.
TEST_P(FoldTextPasses, GivesTheLinesOfTheTable)
{
    const FoldRow &row = GetParam();
    EXPECT_EQ(FoldText(row.line), row.onePass);
    EXPECT_EQ(FoldText(row.onePass), row.twoPasses);
    EXPECT_EQ(FoldText(row.twoPasses), row.threePasses);
    EXPECT_EQ(readableForm(row.line), row.threePasses);
    EXPECT_EQ(storedForm(row.threePasses), row.line);
    // In place, through a buffer kept from a longer line before, as an import makes its lines.
    std::string line = row.threePasses;
    std::string buffer = "a longer line's leftovers";
    makeStored(line, buffer);
    EXPECT_EQ(line, row.line);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, FoldTextPasses,
    testing::Values(FoldRow{"seven_odd", "abcdefg", "gafbecd", "dgcaefb", "bdfgeca"},
                    FoldRow{"eight_even", "abcdefgh", "hagbfced", "dheacgfb", "bdfhgeca"},
                    FoldRow{"six_even", "abcdef", "faebdc", "cfdabe", "ecbfad"},
                    FoldRow{"five_odd", "abcde", "eadbc", "cebad", "dcaeb"},
                    FoldRow{"four_back_after_three", "abcd", "dacb", "bdca", "abcd"},
                    FoldRow{"three_back_after_three", "abc", "cab", "bca", "abc"},
                    FoldRow{"two_swapped_by_one_and_by_three", "ab", "ba", "ab", "ba"},
                    FoldRow{"one_stays", "a", "a", "a", "a"},
                    FoldRow{"empty_stays_empty", "", "", "", ""}),
    [](const testing::TestParamInfo<FoldRow> &info) { return info.param.name; });

TEST(StoredForm, OfNineLettersIsTheOneThatThreePassesUnscramble)
{
    EXPECT_EQ(storedForm("abcdefghi"), "hcefbiagd");
    EXPECT_EQ(readableForm("hcefbiagd"), "abcdefghi");
}

// The short lengths hold whatever the characters are: a host may write a three-letter
// question that must reach the quiz as it stands in the base.
TEST(ReadableForm, LeavesLinesOfLengthZeroOneThreeAndFourAsTheyAreAndSwapsTwo)
{
    const std::string samples[] = {"",           "Q",   "[]", "\xC4\xE0?", "\xC3\xE4\xE5 ",
                                   "[\xE4\xE0]", "1 2 "};
    for (const std::string &line : samples) {
        SCOPED_TRACE(line);
        if (line.size() == 2) {
            EXPECT_EQ(readableForm(line), std::string({line[1], line[0]}));
            EXPECT_EQ(storedForm(line), std::string({line[1], line[0]}));
        } else {
            EXPECT_EQ(readableForm(line), line);
            EXPECT_EQ(storedForm(line), line);
        }
    }
}

// Only the order changes: Cyrillic letters, spaces and the answer's brackets are moved like
// any other byte, and the caller keeps its own line.
TEST(FoldText, MovesCyrillicTextWithItsAnswerWithoutChangingAByte)
{
    const std::string readable = Cp1251::encode(u"Столица Франции? [Париж]");
    ASSERT_EQ(readable.size(), 24u);
    const std::string copy = readable;

    const std::string folded = FoldText(readable);
    const std::string stored = storedForm(readable);
    EXPECT_EQ(readable, copy);
    EXPECT_NE(folded, readable);
    EXPECT_NE(stored, readable);

    auto sorted = [](std::string s) {
        std::sort(s.begin(), s.end());
        return s;
    };
    for (const std::string &moved : {folded, stored, readableForm(readable)}) {
        EXPECT_EQ(moved.size(), readable.size());
        EXPECT_EQ(sorted(moved), sorted(readable));
    }

    const std::string back = readableForm(stored);
    EXPECT_EQ(stored, storedForm(readable));
    EXPECT_EQ(back, readable);
    EXPECT_EQ(storedForm(readableForm(readable)), readable);
}

// Where each position of a line of length n ends up (1-based, index 0 unused), found by
// running the transform over lines that carry their own positions in two bytes.
std::vector<std::size_t>
positionsAfter(std::size_t n, const std::function<std::string(std::string_view)> &transform)
{
    std::string low(n, '\0');
    std::string high(n, '\0');
    for (std::size_t x = 1; x <= n; ++x) {
        low[x - 1] = char(x & 0xFF);
        high[x - 1] = char(x >> 8);
    }
    const std::string lowOut = transform(low);
    const std::string highOut = transform(high);
    EXPECT_EQ(lowOut.size(), n);
    EXPECT_EQ(highOut.size(), n);
    std::vector<std::size_t> to(n + 1, 0);
    for (std::size_t y = 1; y <= std::min({n, lowOut.size(), highOut.size()}); ++y) {
        const std::size_t x = std::size_t(static_cast<unsigned char>(lowOut[y - 1])) |
                              std::size_t(static_cast<unsigned char>(highOut[y - 1])) << 8;
        EXPECT_TRUE(x >= 1 && x <= n && to[x] == 0)
            << "n " << n << ": position " << y << " holds " << x;
        if (x >= 1 && x <= n)
            to[x] = y;
    }
    return to;
}

// Of r and 2n + 1 - r, the one in 1..n, for r = factor * x mod (2n + 1).
std::size_t foldedPosition(std::size_t x, std::size_t n, std::size_t factor)
{
    const std::size_t r = factor * x % (2 * n + 1);
    return r <= n ? r : 2 * n + 1 - r;
}

std::vector<std::size_t> interestingLengths()
{
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 300; ++n)
        lengths.push_back(n);
    for (std::size_t n : {511u, 512u, 1000u, 4095u, 4096u, 4097u, 10000u})
        lengths.push_back(n);
    return lengths;
}

TEST(FoldText, SendsEachPositionToTwiceItOrFoldedBackFromTheEnd)
{
    const auto once = [](std::string_view s) { return FoldText(s); };
    const auto twice = [](std::string_view s) { return FoldText(FoldText(s)); };
    for (const std::size_t n : interestingLengths()) {
        const auto one = positionsAfter(n, once);
        const auto two = positionsAfter(n, twice);
        for (std::size_t x = 1; x <= n; ++x) {
            ASSERT_EQ(one[x], 2 * x <= n ? 2 * x : 2 * n + 1 - 2 * x) << "n " << n << " x " << x;
            ASSERT_EQ(two[x], foldedPosition(x, n, 4)) << "n " << n << " x " << x;
        }
    }
}

TEST(ReadableForm, SendsEachPositionByTheRuleOfEight)
{
    const auto three = [](std::string_view s) { return readableForm(s); };
    for (const std::size_t n : interestingLengths()) {
        const auto to = positionsAfter(n, three);
        for (std::size_t x = 1; x <= n; ++x)
            ASSERT_EQ(to[x], foldedPosition(x, n, 8)) << "n " << n << " x " << x;
        // Every length but 0, 1, 3 and 4 moves the first character, to position 8 when there is
        // one.
        if (n >= 8) {
            EXPECT_EQ(to[1], 8u) << "n " << n;
        } else if (n == 2 || n >= 5) {
            EXPECT_NE(to[1], 1u) << "n " << n;
        }
    }
}

// Random lines of every byte a line may hold, past the longest a base usually has: the stored
// form must always come back to the text the host wrote, and the other way round.
TEST(StoredForm, AndReadableFormUndoEachOtherForAnyLine)
{
    std::mt19937 random(20091022);
    std::vector<char> bytes;
    for (int b = 1; b < 256; ++b)
        if (b != '\r' && b != '\n')
            bytes.push_back(char(b));
    std::uniform_int_distribution<std::size_t> pick(0, bytes.size() - 1);
    for (const std::size_t n : interestingLengths()) {
        std::string line(n, '\0');
        for (char &c : line)
            c = bytes[pick(random)];
        const std::string stored = storedForm(line);
        ASSERT_EQ(stored.size(), n);
        ASSERT_EQ(readableForm(stored), line) << "length " << n;
        ASSERT_EQ(storedForm(readableForm(line)), line) << "length " << n;
    }
}

} // namespace
