// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/textformat.h"
#include "lines/memorylinelist.h"
#include "quiz/numbering.h"
#include "support/panetext.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct PaneRow
{
    std::string name;
    std::string text;
    int count;
    std::string numbered;
    std::string marked;
};

std::ostream &operator<<(std::ostream &out, const PaneRow &row)
{
    return out << row.name;
}

// The line `times` times, each ending with a line break.
std::string repeated(const std::string &line, int times)
{
    std::string text;
    for (int i = 1; i <= times; ++i)
        text += line + "\r\n";
    return text;
}

// The same, each with its number in front.
std::string numbered(const std::string &line, int times)
{
    std::string text;
    for (int i = 1; i <= times; ++i)
        text += std::to_string(i) + ". " + line + "\r\n";
    return text;
}

class NumberingAndMarking : public testing::TestWithParam<PaneRow>
{
};

TEST_P(NumberingAndMarking, GiveTheTextOfTheTable)
{
    const PaneRow &row = GetParam();
    MemoryLineList pane;
    pane.load(row.text);
    EXPECT_EQ(pane.count(), row.count);

    numberLines(pane);
    EXPECT_EQ(paneBytes(pane), row.numbered);
    EXPECT_EQ(pane.count(), row.count);
    EXPECT_EQ(paneText(pane), parseText(row.numbered));

    pane.load(row.text);
    markLines(pane);
    EXPECT_EQ(paneBytes(pane), row.marked);
    EXPECT_EQ(pane.count(), row.count);
    EXPECT_EQ(paneText(pane), parseText(row.marked));

    // Every line now ends with the marker, so a second pass has nothing to add.
    markLines(pane);
    EXPECT_EQ(paneBytes(pane), row.marked);
}

INSTANTIATE_TEST_SUITE_P(
    Panes, NumberingAndMarking,
    testing::ValuesIn(std::vector<PaneRow>{
        {"empty_pane", "", 0, "", ""},
        {"one_line_without_break", "x", 1, "1. x", "x@"},
        {"one_line_with_break", "x\r\n", 1, "1. x\r\n", "x@\r\n"},
        // The empty piece after the final break is no line: it gets neither number nor marker.
        {"empty_last_line_then_final_break", "x\r\n\r\n", 2, "1. x\r\n2. \r\n", "x@\r\n@\r\n"},
        {"empty_line_between", "x\r\n\r\ny", 3, "1. x\r\n2. \r\n3. y", "x@\r\n@\r\ny@"},
        {"markers_and_trailing_spaces", "a@\r\nb \r\n\r\nc@ ", 4, "1. a@\r\n2. b \r\n3. \r\n4. c@ ",
         "a@\r\nb @\r\n@\r\nc@ @"},
        {"only_a_marker", "@", 1, "1. @", "@"},
        // What a careless pass gets wrong.
        {"only_a_line_break", "\r\n", 1, "1. \r\n", "@\r\n"},
        {"marker_inside_the_line_only", "a@b\r\n", 1, "1. a@b\r\n", "a@b@\r\n"},
        {"marker_at_the_start_only", "@a", 1, "1. @a", "@a@"},
        {"two_markers", "a@@", 1, "1. a@@", "a@@"},
        // 0xC0 and "@" differ only in their top bit.
        {"last_byte_above_127", "\xC0\r\n\xFF", 2, "1. \xC0\r\n2. \xFF", "\xC0@\r\n\xFF@"},
        {"numbers_past_nine_without_padding", repeated("a", 12), 12, numbered("a", 12), repeated("a@", 12)},
        {"numbers_past_ninety_nine", repeated("q", 101), 101, numbered("q", 101), repeated("q@", 101)},
    }),
    [](const testing::TestParamInfo<PaneRow> &info) { return info.param.name; });

TEST(Numbering, TwiceStacksTheNumbers)
{
    MemoryLineList pane;
    pane.load("x");
    numberLines(pane);
    numberLines(pane);
    EXPECT_EQ(paneBytes(pane), "1. 1. x");

    pane.load("x\r\n\r\ny\r\n");
    numberLines(pane);
    numberLines(pane);
    EXPECT_EQ(paneBytes(pane), "1. 1. x\r\n2. 2. \r\n3. 3. y\r\n");
}

TEST(NumberAndMark, EitherOrderGivesTheSameLine)
{
    MemoryLineList markedFirst;
    markedFirst.load("x");
    markLines(markedFirst);
    numberLines(markedFirst);
    EXPECT_EQ(paneBytes(markedFirst), "1. x@");

    MemoryLineList numberedFirst;
    numberedFirst.load("x");
    numberLines(numberedFirst);
    markLines(numberedFirst);
    EXPECT_EQ(paneBytes(numberedFirst), "1. x@");
}

// Lines are never cut: both commands keep everything past 4096 characters, and marking looks
// at the real last character, wherever it is.
TEST(NumberAndMark, KeepLongLinesWhole)
{
    const std::string plain(5000, 'q');
    std::string markerAt4096 = plain;
    markerAt4096[4095] = '@';
    const std::string endsWithMarker = plain + "@";

    MemoryLineList pane;
    pane.load(plain + "\r\n" + markerAt4096 + "\r\n" + endsWithMarker);
    numberLines(pane);
    EXPECT_EQ(paneBytes(pane),
              "1. " + plain + "\r\n2. " + markerAt4096 + "\r\n3. " + endsWithMarker);

    pane.load(plain + "\r\n" + markerAt4096 + "\r\n" + endsWithMarker);
    markLines(pane);
    EXPECT_EQ(paneBytes(pane), plain + "@\r\n" + markerAt4096 + "@\r\n" + endsWithMarker);
}

} // namespace
