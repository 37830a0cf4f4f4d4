// SPDX-License-Identifier: GPL-3.0-or-later
// One table of cases for every line-list implementation, so the in-memory base and the quiz
// widget can never drift apart. Each row loads a text, edits it, and names the text and count
// that must come out.
#pragma once

#include "files/textformat.h"
#include "lines/linelist.h"
#include "support/panetext.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// One row of the shared table: the text loaded, the edit applied to it, and the bytes and line
// count the list must show afterwards.
struct LineListCase
{
    std::string name;
    std::string initial;
    // Rows that only test loading use the do-nothing edit, so their expected text is the initial
    // text exactly.
    std::function<void(LineList &)> edit;
    std::string expected;
    // A final break ends the last line rather than starting another, so "x\r\n" counts 1 and
    // "x\r\n\r\n" counts 2.
    int expectedCount;
};

// Lets gtest print a failing row by its name rather than by its bytes.
inline std::ostream &operator<<(std::ostream &out, const LineListCase &row)
{
    return out << row.name;
}

// Every byte but NUL, CR and LF: each must come back as it went in.
inline std::string everyLineByte()
{
    std::string line;
    // Starting at 1 leaves out NUL, and CR and LF are skipped, so the line holds 253 bytes, from 1
    // to 255.
    for (int byte = 1; byte < 256; ++byte)
        if (byte != '\r' && byte != '\n')
            line += char(byte);
    return line;
}

// Each helper returns a closure that holds its index and text by value, because the rows are used
// after this function has returned.
inline std::vector<LineListCase> lineListCases()
{
    const auto nothing = [](LineList &) {};
    const auto append = [](std::string text) { return [text](LineList &l) { l.append(text); }; };
    const auto remove = [](int i) { return [i](LineList &l) { l.remove(i); }; };
    const auto replace = [](int i, std::string text) { return [i, text](LineList &l) { l.replace(i, text); }; };
    // Built once and shared by the three rows that load, append and replace a line holding every
    // byte a line may hold.
    const std::string every = everyLineByte();
    // A replacement far longer than the short line it replaces, so the list must keep a long line
    // whole in both places.
    const std::string longLine(10000, 'q');
    // Loading turns a lone CR, a lone LF and an LF CR pair each into one CRLF, so "d\n\re" gives
    // "d" and then an empty line. Appending to a text that lacks its final break first ends the
    // open last line, so "x" plus "a" gives "x\r\na" with no final break, and appending "" to "x"
    // only adds the break and leaves the count at 1. An empty line that replaces an unterminated
    // last line drops that line. A remove or replace at an index below 0 or at or past count()
    // leaves the text as it was.
    return {
        // Counts.
        {"count_empty", "", nothing, "", 0},
        {"count_one_line_without_break", "x", nothing, "x", 1},
        {"count_final_break_is_no_line", "x\r\n", nothing, "x\r\n", 1},
        {"count_two_breaks_end_with_an_empty_line", "x\r\n\r\n", nothing, "x\r\n\r\n", 2},
        {"count_empty_line_between", "x\r\n\r\ny", nothing, "x\r\n\r\ny", 3},
        {"count_spaces_and_markers", "a@\r\nb \r\n\r\nc@ ", nothing, "a@\r\nb \r\n\r\nc@ ", 4},
        {"count_only_a_break", "\r\n", nothing, "\r\n", 1},
        {"load_lone_cr_lone_lf_and_lf_cr", "a\rb\nc\r\nd\n\re", nothing, "a\r\nb\r\nc\r\nd\r\n\r\ne", 6},
        // Append.
        {"append_to_empty", "", append("a"), "a\r\n", 1},
        {"append_empty_line_to_empty", "", append(""), "\r\n", 1},
        {"append_after_final_break", "x\r\n", append("a"), "x\r\na\r\n", 2},
        {"append_empty_line_after_final_break", "x\r\n", append(""), "x\r\n\r\n", 2},
        {"append_to_text_without_final_break", "x", append("a"), "x\r\na", 2},
        {"append_empty_line_to_text_without_final_break", "x", append(""), "x\r\n", 1},
        {"append_twice_to_text_without_final_break",
         "x", [](LineList &l) { l.append(""); l.append("b"); }, "x\r\nb\r\n", 2},
        // Delete.
        {"delete_first", "a\r\nb\r\n", remove(0), "b\r\n", 1},
        {"delete_last_with_break", "a\r\nb\r\n", remove(1), "a\r\n", 1},
        {"delete_last_without_break", "a\r\nb", remove(1), "a\r\n", 1},
        {"delete_only_line_without_break", "b", remove(0), "", 0},
        {"delete_only_line_with_break", "b\r\n", remove(0), "", 0},
        {"delete_empty_last_line", "a\r\n\r\n", remove(1), "a\r\n", 1},
        {"delete_middle", "a\r\nb\r\nc", remove(1), "a\r\nc", 2},
        {"delete_at_count_changes_nothing", "a\r\nb", remove(2), "a\r\nb", 2},
        {"delete_past_count_changes_nothing", "a\r\n", remove(7), "a\r\n", 1},
        {"delete_negative_changes_nothing", "a\r\n", remove(-1), "a\r\n", 1},
        // Replace.
        {"replace_first", "a\r\nb", replace(0, "zz"), "zz\r\nb", 2},
        {"replace_last_without_break", "a\r\nb", replace(1, "zz"), "a\r\nzz", 2},
        {"replace_keeps_final_break", "a\r\nb\r\n", replace(1, "zz"), "a\r\nzz\r\n", 2},
        {"empty_line_replacing_unterminated_last_drops_count", "a\r\nb", replace(1, ""), "a\r\n", 1},
        {"empty_line_replacing_only_unterminated_line", "b", replace(0, ""), "", 0},
        {"empty_line_replacing_terminated_last", "a\r\nb\r\n", replace(1, ""), "a\r\n\r\n", 2},
        {"empty_line_replacing_first", "a\r\nb", replace(0, ""), "\r\nb", 2},
        {"replace_past_count_changes_nothing", "a\r\n", replace(3, "zz"), "a\r\n", 1},
        // Lines whole, whatever their bytes and length.
        {"every_byte_loads", every + "\r\n", nothing, every + "\r\n", 1},
        {"every_byte_appended", "x\r\n", append(every), "x\r\n" + every + "\r\n", 2},
        {"every_byte_replaces", "x\r\ny", replace(1, every), "x\r\n" + every, 2},
        {"long_line_kept_whole", longLine + "\r\nb", replace(1, longLine), longLine + "\r\n" + longLine, 2},
    };
}

// Name generator for the parameterised suites, so each row appears under its own name.
inline std::string lineListCaseName(const testing::TestParamInfo<LineListCase> &info)
{
    return info.param.name;
}

// Loads the row's text into the list, edits it, and checks the list against the text expected.
inline void checkLineListCase(LineList &list, const LineListCase &row)
{
    // Loading comes first so that each row starts from its own text, whatever the list held
    // before.
    list.load(row.initial);
    row.edit(list);
    // The bytes come through writeText; the lines and the final-break flag come separately through
    // line() and hasFinalBreak(). Both views are held to the same expected text, so they must
    // agree with each other.
    EXPECT_EQ(paneBytes(list), row.expected);
    EXPECT_EQ(list.count(), row.expectedCount);
    // Parsing the expected bytes gives the lines and the final break, so no row has to spell them
    // out a second time.
    const PaneText expected = parseText(row.expected);
    EXPECT_EQ(paneText(list), expected);
    EXPECT_EQ(list.hasFinalBreak(), expected.finalBreak);
    // Reads past either end give an empty line.
    EXPECT_EQ(list.line(list.count()), "");
    // Reads at count(), further past the end, and below zero, so every read out of range is
    // checked and not only the first.
    EXPECT_EQ(list.line(list.count() + 5), "");
    EXPECT_EQ(list.line(-1), "");
}
