// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/textformat.h"
#include "support/formattext.h"

#include <gtest/gtest.h>

namespace {

// Checks that parseText splits raw bytes into lines plus a final-break flag, and that formatText
// writes them back, with one parameterized case per row. Each row gives the input bytes, the
// expected lines and finalBreak, and the expected saved bytes. The rows expect CR LF, a lone LF
// and a lone CR each to count as one break, saving to write CR LF for every break, the text to
// stop at its first NUL, and bytes above 127 to pass through unchanged.
struct FormatCase
{
    const char *name;
    std::string bytes;
    PaneText text;
    std::string saved; // the text written back
};

std::ostream &operator<<(std::ostream &out, const FormatCase &row)
{
    return out << row.name;
}

class TextFormat : public testing::TestWithParam<FormatCase>
{
};

// The round-trip check needs saved output to parse back the same: "a\rb\r" saves as "a\r\nb\r\n",
// which parses again to {"a", "b"} with a final break.
TEST_P(TextFormat, LoadsAndSaves)
{
    const FormatCase &row = GetParam();
    const PaneText text = parseText(row.bytes);
    EXPECT_EQ(text.lines, row.text.lines);
    EXPECT_EQ(text.finalBreak, row.text.finalBreak);
    EXPECT_EQ(formatText(text), row.saved);
    // Saved, then loaded again, the text is the same.
    EXPECT_EQ(parseText(formatText(text)), text);
}

// CR LF is the only pair read as one break: "a\n\rb" is LF then CR, so two breaks with an empty
// line between them, and "a\r\r\nb" is CR then CR LF.
const FormatCase formatCases[] = {
    {"empty_file", "", {{}, false}, ""},
    {"crlf", "a\r\nb\r\n", {{"a", "b"}, true}, "a\r\nb\r\n"},
    {"lone_lf", "a\nb\n", {{"a", "b"}, true}, "a\r\nb\r\n"},
    {"lone_cr", "a\rb\r", {{"a", "b"}, true}, "a\r\nb\r\n"},
    {"lf_cr_is_two_breaks", "a\n\rb", {{"a", "", "b"}, false}, "a\r\n\r\nb"},
    {"cr_cr_lf", "a\r\r\nb", {{"a", "", "b"}, false}, "a\r\n\r\nb"},
    {"mixed_breaks", "a\r\nb\nc\rd", {{"a", "b", "c", "d"}, false}, "a\r\nb\r\nc\r\nd"},
    {"no_final_break", "a\r\nb", {{"a", "b"}, false}, "a\r\nb"},
    {"two_final_breaks_end_with_an_empty_line", "a\r\n\r\n", {{"a", ""}, true}, "a\r\n\r\n"},
    {"only_a_break", "\n", {{""}, true}, "\r\n"},
    {"only_breaks", "\r\n\r\n\n", {{"", "", ""}, true}, "\r\n\r\n\r\n"},
    {"lone_cr_at_the_end", "a\r", {{"a"}, true}, "a\r\n"},
    {"byte_order_mark_is_characters", "\xEF\xBB\xBFq\r\n", {{"\xEF\xBB\xBFq"}, true}, "\xEF\xBB\xBFq\r\n"},
    {"upper_half_bytes_as_they_are", "\xC0\xFF\x98\xA0", {{"\xC0\xFF\x98\xA0"}, false}, "\xC0\xFF\x98\xA0"},
    {"text_ends_at_nul", std::string("a\r\nb\0c\r\nd", 9), {{"a", "b"}, false}, "a\r\nb"},
    {"nul_first_is_empty", std::string("\0abc", 4), {{}, false}, ""},
    {"long_line_whole", std::string(70000, 'x'), {{std::string(70000, 'x')}, false}, std::string(70000, 'x')},
};

// Each test is named after its row, so row names must be unique and usable as test names.
INSTANTIATE_TEST_SUITE_P(Rules, TextFormat, testing::ValuesIn(formatCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
