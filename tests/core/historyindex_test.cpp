// SPDX-License-Identifier: GPL-3.0-or-later
// The index a window lists a history from: over every shape a history file can have, it holds
// exactly the events the history itself reads as whole, with their first lines' fields and their
// questions, and refuses a file that is no history; and it copes with a million lines.

#include "files/historyindex.h"
#include "lines/failures.h"
#include "support/scratchfolder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

namespace {

HistoryEvent event(HistoryKind kind, std::vector<Line> questions, std::string user = "anna",
                   std::string time = "2026-12-12T23:14:05+03:00")
{
    return {std::move(time), std::move(user), "host1", kind, std::move(questions)};
}

const std::string header(historyFileHeader());
const std::string drawTwo =
    formatHistoryEvent(event(HistoryKind::Draw, {"\xE2\xEE\xEF\xF0\xEE\xF1 [1]", "q2 [b]"}));
// Questions that look like the format's own lines, a tab, an empty line.
const std::string returnOdd = formatHistoryEvent(
    event(HistoryKind::Return, {"event\tx\tdraw\t1\ta\tb", "a\tb", "", "end\t0000000000000000"},
          "boris", "2026-12-13T08:00:00+00:00"));
const std::string importNone = formatHistoryEvent(event(HistoryKind::Import, {}, "vera"));

std::string withBadChecksum(std::string eventBytes)
{
    eventBytes[eventBytes.size() - 2] = eventBytes[eventBytes.size() - 2] == '0' ? '1' : '0';
    return eventBytes;
}

struct IndexCase
{
    const char *name;
    std::optional<std::string> bytes; // none: no file at all
    bool isHistory;
    std::size_t events; // whole events the index must hold
    // Bytes that are no whole event with whole events after them: the index keeps them as
    // damage and goes on after them.
    std::string damaged = {};
};

void PrintTo(const IndexCase &row, std::ostream *out)
{
    *out << row.name;
}

const IndexCase indexCases[] = {
    {"missing_file", std::nullopt, true, 0},
    {"empty_file", "", true, 0},
    {"header_cut_short_by_a_kill", header.substr(0, 7), true, 0},
    {"header_only", header, true, 0},
    {"one_event", header + drawTwo, true, 1},
    {"several_events", header + drawTwo + returnOdd + importNone + drawTwo, true, 4},
    {"torn_in_a_question", header + drawTwo + returnOdd.substr(0, returnOdd.size() / 2), true, 1},
    {"torn_in_the_first_line", header + drawTwo + returnOdd.substr(0, 10), true, 1},
    {"torn_before_the_end_line", header + drawTwo + drawTwo.substr(0, drawTwo.size() - 22), true,
     1},
    {"torn_in_the_end_line", header + drawTwo + drawTwo.substr(0, drawTwo.size() - 1), true, 1},
    {"wrong_checksum_is_damage_with_events_after_it",
     header + drawTwo + withBadChecksum(returnOdd) + importNone, true, 2,
     withBadChecksum(returnOdd)},
    {"count_beyond_the_questions",
     header + "event\t2026-12-12T23:14:05+03:00\tdraw\t5\ta\th\nq\nend\t0\n", true, 0},
    {"unknown_kind_is_damage", header + "event\tt\tswap\t0\ta\th\nend\t0\n" + drawTwo, true, 1,
     "event\tt\tswap\t0\ta\th\nend\t0\n"},
    {"garbage_after_events", header + drawTwo + "\xC2\xEE\xEF\xF0\xEE\xF1\n", true, 1},
    {"no_history_a_base", "\xC2\xEE\xEF\xF0\xEE\xF1 [1]\r\nq2\r\n", false, 0},
    {"no_history_a_later_version", "quizgen history 3\n" + drawTwo, false, 0},
    {"no_history_header_without_break", "quizgen history 1 ", false, 0},
};

class Indexing : public testing::TestWithParam<IndexCase>
{
};

TEST_P(Indexing, HoldsTheWholeEventsTheHistoryReads)
{
    const IndexCase &row = GetParam();
    ScratchFolder folder;
    const std::string path = folder.file("quorbase.txt.history");
    if (row.bytes)
        folder.write("quorbase.txt.history", *row.bytes);
    if (!row.isHistory) {
        EXPECT_THROW(HistoryIndex::read(path), EFOpenError);
        return;
    }
    const HistoryIndex index = HistoryIndex::read(path);
    ASSERT_EQ(index.size(), row.events);
    ASSERT_EQ(index.damage().size(), row.damaged.empty() ? 0u : 1u);
    std::string whole = row.bytes.value_or("");
    if (!row.damaged.empty()) {
        const std::size_t at = whole.find(row.damaged);
        EXPECT_EQ(index.damage()[0].offset, at);
        EXPECT_EQ(index.damage()[0].length, row.damaged.size());
        EXPECT_EQ(index.damage()[0].line, std::size_t(std::count(whole.begin(),
                                                                 whole.begin() + long(at), '\n')) +
                                              1);
        whole.erase(at, row.damaged.size());
    }

    // The history's own reader is the reference for what each event holds.
    std::vector<HistoryEvent> expected;
    if (whole.size() > header.size())
        parseHistoryEvents(std::string_view(whole).substr(header.size()),
                           [&](HistoryEvent &&e) { expected.push_back(std::move(e)); });
    ASSERT_EQ(expected.size(), row.events);
    for (std::size_t i = 0; i < index.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(index.kind(i), expected[i].kind);
        EXPECT_EQ(index.count(i), expected[i].questions.size());
        EXPECT_EQ(index.time(i), expected[i].time);
        EXPECT_EQ(index.user(i), expected[i].user);
        EXPECT_EQ(index.host(i), expected[i].host);
        const std::vector<std::string_view> questions = index.questions(i);
        EXPECT_EQ(std::vector<Line>(questions.begin(), questions.end()), expected[i].questions);
        EXPECT_EQ(index.firstQuestion(i),
                  expected[i].questions.empty() ? "" : expected[i].questions.front());
    }
}

INSTANTIATE_TEST_SUITE_P(HistoryIndex, Indexing, testing::ValuesIn(indexCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(HistoryIndex, AFolderIsNoHistory)
{
    ScratchFolder folder;
    EXPECT_THROW(HistoryIndex::read(folder.path().string()), EFOpenError);
}

// A history of a million lines: events of every size from one question to an import of many,
// each found with its own questions.
TEST(HistoryIndex, AMillionLines)
{
    std::string bytes = header;
    std::size_t lines = 1;
    std::vector<std::size_t> counts;
    while (lines < 1'000'000) {
        const std::size_t count = counts.size() % 50 == 7 ? 5000 : counts.size() % 40 + 1;
        std::vector<Line> questions;
        for (std::size_t i = 0; i < count; ++i)
            questions.push_back("question " + std::to_string(counts.size()) + "/" +
                                std::to_string(i) + " [answer]");
        bytes += formatHistoryEvent(
            event(counts.size() % 3 == 0 ? HistoryKind::Return : HistoryKind::Draw,
                  std::move(questions), "user" + std::to_string(counts.size())));
        counts.push_back(count);
        lines += count + 2;
    }
    ScratchFolder folder;
    folder.write("h", bytes);
    const HistoryIndex index = HistoryIndex::read(folder.file("h"));
    ASSERT_EQ(index.size(), counts.size());
    for (const std::size_t i :
         {std::size_t(0), std::size_t(7), counts.size() / 2, counts.size() - 1}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(index.count(i), counts[i]);
        EXPECT_EQ(index.user(i), "user" + std::to_string(i));
        EXPECT_EQ(index.kind(i), i % 3 == 0 ? HistoryKind::Return : HistoryKind::Draw);
        const std::vector<std::string_view> questions = index.questions(i);
        ASSERT_EQ(questions.size(), counts[i]);
        EXPECT_EQ(questions.back(), "question " + std::to_string(i) + "/" +
                                        std::to_string(counts[i] - 1) + " [answer]");
    }
}

} // namespace
