// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/textformat.h"
#include "lines/cp1251.h"
#include "lines/memorylinelist.h"
#include "quiz/sorting.h"
#include "support/formattext.h"
#include "support/panetext.h"
#include "support/plainsort.h"
#include "support/sortwatch.h"

#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// The key.

struct KeyRow
{
    // A readable name for the row, used as the test's name.
    std::string name;
    std::string line;
    // The expected result of AnswerLength for the line.
    int key;
};

std::ostream &operator<<(std::ostream &out, const KeyRow &row)
{
    return out << row.name;
}

// Turns a UTF-16 literal into single-byte Cp1251 bytes, so each Cyrillic letter is one byte, as in
// the files.
std::string cp1251(std::u16string_view text)
{
    return Cp1251::encode(text);
}

class AnswerLengthOfLine : public testing::TestWithParam<KeyRow>
{
};

// Each row's line must give exactly its key.
TEST_P(AnswerLengthOfLine, IsTheKeyOfTheTable)
{
    EXPECT_EQ(AnswerLength(GetParam().line), GetParam().key);
}

// The rule the rows pin down: a ']' before the first '[' gives 0. Otherwise the key counts every
// byte after the first '[' up to the next ']' or the end, skipping further '[' bytes. For "x [a b]
// y [cdef]" that is 'a', space, 'b' = 3. For "[ab[cd]" it is a, b, c, d = 4.
INSTANTIATE_TEST_SUITE_P(
    Lines, AnswerLengthOfLine,
    testing::ValuesIn(std::vector<KeyRow>{
        // Cyrillic letters are one byte each in the files, so a multi-byte encoding would
        // double these keys.
        {"five_cyrillic_letters", cp1251(u"Столица Франции? [Париж]"), 5},
        {"no_open_bracket", cp1251(u"Без ответа"), 0},
        {"empty_answer", "[]", 0},
        {"space_counts_and_first_close_stops", "x [a b] y [cdef]", 3},
        {"second_open_bracket_not_counted", "[ab[cd]", 4},
        {"both_open_brackets_skipped", "[[x]]", 1},
        {"close_before_open_gives_nothing", "a]b[cd]", 0},
        {"no_close_counts_to_the_end", "Q [abc", 3},
        {"only_the_first_pair", cp1251(u"Год? [1812] (век [XIX])"), 4},
        {"empty_line", "", 0},
        // What a careless scan gets wrong.
        {"close_first_then_a_whole_pair", "]x[y]", 0},
        {"lone_open_bracket", "[", 0},
        {"only_spaces_in_the_answer", "[   ]", 3},
        {"open_brackets_after_the_answer_started_not_counted", "[a[b[c", 3},
        {"bytes_above_127_count_one_each", "q [\xC0\xFF\x80\xA0\x98]", 5},
        {"text_before_the_open_bracket_not_counted", "long question text [ab]", 2},
        {"answer_longer_than_4096", "q [" + std::string(5000, 'x') + "]", 5000},
        {"open_bracket_past_4096", std::string(4100, 'q') + "[ab]", 2},
        {"close_past_4096_with_no_more_brackets", "[" + std::string(4200, 'x'), 4200},
    }),
    [](const testing::TestParamInfo<KeyRow> &info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// Watching the sorts work.

enum class Direction { Ascending, Descending };

// Pairs the sort under test with the plain reference sort of the same direction; both take a
// LineList&, so a RecordingLineList can stand in for the pane.
struct Sorts
{
    const char *name;
    // The sort under test.
    void (*fast)(LineList &);
    // The plain selection sort it must match, exchange for exchange.
    void (*plain)(LineList &);
};

// The name is also what the directions' tests are named after and what operator<< prints.
Sorts sortsOf(Direction direction)
{
    if (direction == Direction::Ascending)
        return {"ascending", sortByAnswerLengthAscending, plainSortAscending};
    return {"descending", sortByAnswerLengthDescending, plainSortDescending};
}

std::ostream &operator<<(std::ostream &out, Direction direction)
{
    return out << sortsOf(direction).name;
}

// Builds pane bytes from lines; finalBreak decides whether the last line also ends with a line
// break.
std::string lines(const std::vector<std::string> &lines, bool finalBreak)
{
    return formatText(PaneText{lines, finalBreak});
}

// ---------------------------------------------------------------------------------------------
// Examples.

struct SortRow
{
    std::string name;
    Direction direction;
    std::string before;
    std::string after;
    // It can be smaller than the number of lines before the sort: an empty line moved to the
    // unterminated end is no line.
    int countAfter;
};

std::ostream &operator<<(std::ostream &out, const SortRow &row)
{
    return out << row.name;
}

class SortExamples : public testing::TestWithParam<SortRow>
{
};

// Runs the fast sort on the loaded pane, then checks the bytes, the line count and the lines as
// parsed back.
TEST_P(SortExamples, GiveTheTextOfTheTable)
{
    const SortRow &row = GetParam();
    MemoryLineList pane;
    pane.load(row.before);
    sortsOf(row.direction).fast(pane);
    EXPECT_EQ(paneBytes(pane), row.after);
    EXPECT_EQ(pane.count(), row.countAfter);
    EXPECT_EQ(paneText(pane), parseText(row.after));
}

// Worked example keys: a 3, b 0, c 1, d 3, e 2, f 0. Ascending leaves b and f in place and fills
// the other slots c, e, d, a. Descending gives a, d, e, c, then b and f, which have no answer. In
// the ascending result d now stands before a, since a was moved past it earlier.
std::vector<SortRow> sortRows()
{
    using enum Direction;
    const std::vector<std::string> worked = {"a[xyz]", "b", "c[x]", "d[xyz]", "e[xy]", "f"};
    const std::vector<std::string> workedUp = {"c[x]", "b", "e[xy]", "d[xyz]", "a[xyz]", "f"};
    const std::vector<std::string> workedDown = {"a[xyz]", "d[xyz]", "e[xy]", "c[x]", "b", "f"};
    const std::string noAnswers = lines({"a", "]b[c", "c[]", "", "]", "d"}, true);
    std::vector<SortRow> rows = {
        {"worked_example_ascending", Ascending, lines(worked, true), lines(workedUp, true), 6},
        {"worked_example_descending", Descending, lines(worked, true), lines(workedDown, true), 6},
        {"worked_example_ascending_without_final_break", Ascending, lines(worked, false), lines(workedUp, false), 6},
        {"worked_example_descending_without_final_break", Descending, lines(worked, false),
         lines(workedDown, false), 6},
        {"descending_swaps_lines_of_equal_key", Descending, lines({"a[x]", "b[x]", "c[xy]"}, true),
         lines({"c[xy]", "b[x]", "a[x]"}, true), 3},
        {"descending_swaps_lines_without_answer", Descending, lines({"a", "b", "c[x]"}, true),
         lines({"c[x]", "b", "a"}, true), 3},
        {"ascending_equal_keys_keep_their_order_here", Ascending, lines({"a[xy]", "b[x]", "c[x]"}, true),
         lines({"b[x]", "c[x]", "a[xy]"}, true), 3},
        {"descending_already_in_order", Descending, lines({"a[xy]", "b[x]", "c[x]"}, false),
         lines({"a[xy]", "b[x]", "c[x]"}, false), 3},
        // The empty first line ends up as the unterminated last line, which is no line at all:
        // the text ends with the break of the line before it.
        {"descending_empty_line_into_unterminated_last_drops_the_count", Descending, lines({"", "a[xy]"}, false),
         lines({"a[xy]"}, true), 1},
        {"descending_empty_line_to_the_end_of_a_longer_pane", Descending, lines({"", "b", "a[xy]"}, false),
         lines({"a[xy]", "b"}, true), 2},
        {"ascending_leaves_the_empty_first_line", Ascending, lines({"", "a[xy]"}, false), lines({"", "a[xy]"}, false),
         2},
        {"close_before_open_stays_put_ascending", Ascending, lines({"c[xyz]", "]b[x]", "a[x]"}, false),
         lines({"a[x]", "]b[x]", "c[xyz]"}, false), 3},
        {"close_before_open_goes_behind_descending", Descending, lines({"]b[xyz]", "a[x]", "c[xy]"}, false),
         lines({"c[xy]", "a[x]", "]b[xyz]"}, false), 3},
        {"cyrillic_answers_by_their_bytes", Ascending,
         lines({cp1251(u"Кто? [Пушкин]"), "Year? [1812x]", cp1251(u"Где? [Рим]")}, true),
         lines({cp1251(u"Где? [Рим]"), "Year? [1812x]", cp1251(u"Кто? [Пушкин]")}, true), 3},
    };
    // Edge panes for both directions, which must come back unchanged. A lone line break is one
    // empty line. noAnswers mixes keys of 0 from no brackets, empty brackets and ']' before '['.
    for (const Direction direction : {Ascending, Descending}) {
        const std::string name = direction == Ascending ? "ascending" : "descending";
        rows.push_back({name + "_empty_pane", direction, "", "", 0});
        rows.push_back({name + "_only_a_line_break", direction, "\r\n", "\r\n", 1});
        rows.push_back({name + "_one_line", direction, "q[abc]", "q[abc]", 1});
        rows.push_back({name + "_nothing_has_an_answer", direction, noAnswers, noAnswers, 6});
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Panes, SortExamples, testing::ValuesIn(sortRows()),
                         [](const testing::TestParamInfo<SortRow> &info) { return info.param.name; });

// The steps of the worked example, one exchange each: two replacements, in this order.
TEST(SortWorkedExample, MakesTheExchangesOfItsSteps)
{
    const std::string worked = lines({"a[xyz]", "b", "c[x]", "d[xyz]", "e[xy]", "f"}, true);
    struct Row
    {
        Direction direction;
        std::vector<Replacement> exchanges;
    };
    // Traced for ascending, starting from a,b,c,d,e,f. Slot 0 takes c from 2, and a goes to 2.
    // Slot 1 holds b, which has no answer, so it is passed over. Slot 2 takes e from 4, and a goes
    // to 4. Slot 3 holds d (3) with only a (3) behind it, and an equal key is no exchange.
    // Descending, slot 0 keeps a, since d is only equal. Then d, e and c are brought forward in
    // turn.
    const Row rows[] = {
        {Direction::Ascending, {{0, "c[x]"}, {2, "a[xyz]"}, {2, "e[xy]"}, {4, "a[xyz]"}}},
        {Direction::Descending,
         {{1, "d[xyz]"}, {3, "b"}, {2, "e[xy]"}, {4, "c[x]"}, {3, "c[x]"}, {4, "b"}}},
    };
    for (const Row &row : rows) {
        const Sorts sorts = sortsOf(row.direction);
        SCOPED_TRACE(sorts.name);
        MemoryLineList pane;
        pane.load(worked);
        // Records each replace call as an index and its new text, so the test sees the exact order
        // of exchanges.
        RecordingLineList recorder(pane);
        sorts.fast(recorder);
        EXPECT_EQ(recorder.replacements(), row.exchanges);
    }
}

// A line is never cut: its key counts past 4096 characters, and an exchange moves all of it.
TEST(SortLongLines, KeepTheirWholeTextAndKeyThroughAnExchange)
{
    // The answer starts past 4096 characters, so a cut line would have no answer at all.
    const std::string longLine = std::string(4100, 'q') + "[" + std::string(10, 'x') + "]" + std::string(900, 't');
    const std::string shortLine = "b[xyz]";

    // The long line's key is 10 against 3, so ascending moves it behind the short one whole.
    MemoryLineList up;
    up.load(lines({longLine, shortLine}, true));
    sortByAnswerLengthAscending(up);
    EXPECT_EQ(paneBytes(up), lines({shortLine, longLine}, true));
    EXPECT_EQ(up.line(1).size(), longLine.size());

    // Without a final break, the long line moves from the unterminated last place to the first.
    MemoryLineList down;
    down.load(lines({shortLine, longLine}, false));
    sortByAnswerLengthDescending(down);
    EXPECT_EQ(paneBytes(down), lines({longLine, shortLine}, false));
    EXPECT_EQ(down.line(0).size(), longLine.size());

    // Keys that differ only past 4096 characters still order the lines.
    const std::string longer = "[" + std::string(5000, 'x') + "]";
    const std::string shorter = "[" + std::string(4999, 'x') + "]";
    // Keys 5000 and 4999 must still order the two lines.
    MemoryLineList tie;
    tie.load(lines({longer, shorter}, true));
    sortByAnswerLengthAscending(tie);
    EXPECT_EQ(paneBytes(tie), lines({shorter, longer}, true));
}

// ---------------------------------------------------------------------------------------------
// The fast sorts against the plain ones.

// Calls check with each random pane's text, with the seed that made it in the failure's trace:
// many short panes, fewer long ones.
void forEachRandomPane(const std::function<void(const std::string &before)> &check)
{
    // Seeds 1–400 pass 12 to randomPane, 401–600 pass 70, 601–606 pass 400.
    const auto maxLinesOf = [](unsigned seed) { return seed <= 400 ? 12 : seed <= 600 ? 70 : 400; };
    for (unsigned seed = 1; seed <= 606; ++seed) {
        std::mt19937 random(seed);
        const std::string before = randomPane(random, maxLinesOf(seed));
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + before);
        check(before);
        // An ASSERT inside check only leaves the lambda, so the loop stops here after the first
        // fatal failure.
        if (testing::Test::HasFatalFailure())
            return;
    }
}

class SortsAgainstThePlainSelectionSort : public testing::TestWithParam<Direction>
{
};

// Same bytes and count are not enough: the fast sort must make the very replacements of the plain
// selection sort, in the same order.
TEST_P(SortsAgainstThePlainSelectionSort, MakeTheSameExchangesInTheSameOrder)
{
    const Sorts sorts = sortsOf(GetParam());
    forEachRandomPane([&](const std::string &before) {
        MemoryLineList fastPane;
        fastPane.load(before);
        RecordingLineList fast(fastPane);
        sorts.fast(fast);

        MemoryLineList plainPane;
        plainPane.load(before);
        RecordingLineList plain(plainPane);
        sorts.plain(plain);

        ASSERT_EQ(paneBytes(fastPane), paneBytes(plainPane));
        ASSERT_EQ(fastPane.count(), plainPane.count());
        ASSERT_EQ(fast.replacements(), plain.replacements());
    });
}

// Every step finds its line already holding the best key: no exchange at all.
TEST_P(SortsAgainstThePlainSelectionSort, SortingTwiceChangesNothingTheSecondTime)
{
    const Sorts sorts = sortsOf(GetParam());
    forEachRandomPane([&](const std::string &before) {
        MemoryLineList pane;
        pane.load(before);
        sorts.fast(pane);
        const std::string once = paneBytes(pane);
        RecordingLineList again(pane);
        // The second sort is recorded; a sorted pane must yield no replacement at all.
        sorts.fast(again);
        ASSERT_EQ(paneBytes(pane), once);
        ASSERT_EQ(again.replacements(), std::vector<Replacement>{});
    });
}

// What sets the two sorts apart, checked on every random pane: ascending never moves a line
// without an answer, descending puts every such line behind all lines with one.
TEST_P(SortsAgainstThePlainSelectionSort, TreatLinesWithoutAnAnswerAsDefined)
{
    const Direction direction = GetParam();
    const Sorts sorts = sortsOf(direction);
    forEachRandomPane([&](const std::string &before) {
        MemoryLineList pane;
        pane.load(before);
        const PaneText in = paneText(pane);
        sorts.fast(pane);
        const PaneText out = paneText(pane);

        // Each key must be 0 or no larger than the one before, so a keyed line after a line of key
        // 0 fails, which puts every line without an answer last.
        if (direction == Direction::Descending) {
            for (std::size_t i = 1; i < out.lines.size(); ++i) {
                const int key = AnswerLength(out.lines[i]);
                ASSERT_TRUE(key == 0 || key <= AnswerLength(out.lines[i - 1])) << "line " << i;
            }
        } else {
            // Line counts are compared only ascending, since descending can drop a line by moving
            // an empty one to the unterminated end.
            ASSERT_EQ(out.lines.size(), in.lines.size());
            // Lines of key 0 must stay where they were; keyed lines, read in order, must never
            // decrease.
            int previous = 0;
            for (std::size_t i = 0; i < in.lines.size(); ++i) {
                if (AnswerLength(in.lines[i]) == 0) {
                    ASSERT_EQ(out.lines[i], in.lines[i]) << "line " << i;
                } else {
                    ASSERT_GE(AnswerLength(out.lines[i]), previous) << "line " << i;
                    previous = AnswerLength(out.lines[i]);
                }
            }
        }
    });
}

// Each direction runs all three tests, named "ascending" or "descending".
INSTANTIATE_TEST_SUITE_P(Directions, SortsAgainstThePlainSelectionSort,
                         testing::Values(Direction::Ascending, Direction::Descending),
                         [](const testing::TestParamInfo<Direction> &info) {
                             return std::string(sortsOf(info.param).name);
                         });

} // namespace
