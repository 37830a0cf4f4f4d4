// SPDX-License-Identifier: GPL-3.0-or-later
// The history beside a base: its events read back as written, a tail torn by a killed writer is
// recognised and cut off by the next one, a window reads only what others appended since its last
// look, and a question counts as asked while it was drawn more often than returned.

#include "files/history.h"
#include "files/iosteps.h"
#include "lines/failures.h"
#include "support/scratchfolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

HistoryEvent event(HistoryKind kind, std::vector<Line> questions, const std::string &user = "anna")
{
    return {"2026-12-12T23:14:05+03:00", user, "host1", kind, std::move(questions)};
}

std::vector<HistoryEvent> readAll(HistoryFile &history)
{
    std::vector<HistoryEvent> events;
    history.takeIn([&] { events.clear(); }, [&](const HistoryEvent &e) { events.push_back(e); });
    return events;
}

bool operator==(const HistoryEvent &a, const HistoryEvent &b)
{
    return a.time == b.time && a.user == b.user && a.host == b.host && a.kind == b.kind &&
           a.questions == b.questions;
}

TEST(History, EventsReadBackAsWrittenWhateverTheQuestionsHold)
{
    // Stored lines hold any byte but NUL, CR and LF: tabs, lines that look like the format's
    // own, empty lines.
    const std::vector<HistoryEvent> written = {
        event(HistoryKind::Draw, {"\xE2\xEE\xEF\xF0\xEE\xF1 [\xEE\xF2\xE2\xE5\xF2]", "a\tb"}),
        event(HistoryKind::Return, {"end\t0000000000000000", "event\tx\tdraw\t1\ta\tb"}),
        event(HistoryKind::Import, {}),
        event(HistoryKind::Draw, {std::string("\x01\x7F\xFF", 3)}, "user with\ttab"),
    };
    std::string bytes;
    for (const HistoryEvent &e : written)
        bytes += formatHistoryEvent(e);
    std::vector<HistoryEvent> read;
    EXPECT_EQ(parseHistoryEvents(bytes, [&](HistoryEvent &&e) { read.push_back(std::move(e)); }),
              bytes.size());
    ASSERT_EQ(read.size(), written.size());
    for (std::size_t i = 0; i + 1 < written.size(); ++i)
        EXPECT_TRUE(read[i] == written[i]) << i;
    EXPECT_EQ(read.back().user, "user with tab"); // a field never holds the separator
}

// Whatever a kill leaves of the last event, only the whole events before it count.
TEST(History, ATornTailIsNoEvent)
{
    const std::string first = formatHistoryEvent(event(HistoryKind::Draw, {"q1 [a]", "q2 [b]"}));
    const std::string second = formatHistoryEvent(event(HistoryKind::Return, {"q1 [a]"}));
    for (std::size_t cut = 0; cut < second.size(); ++cut) {
        int events = 0;
        EXPECT_EQ(
            parseHistoryEvents(first + second.substr(0, cut), [&](HistoryEvent &&) { ++events; }),
            first.size())
            << "cut after " << cut;
        EXPECT_EQ(events, 1);
    }
    // A changed byte anywhere breaks the checksum.
    std::string changed = first;
    changed[first.find("q2")] = 'Q';
    EXPECT_EQ(parseHistoryEvents(changed, [](HistoryEvent &&) {}), 0u);
}

TEST(History, AQuestionIsAskedWhileDrawnMoreOftenThanReturned)
{
    AskedQuestions asked;
    asked.apply(event(HistoryKind::Draw, {"x", "y", ""}), 0);
    EXPECT_TRUE(asked.isAsked("x"));
    EXPECT_FALSE(asked.isAsked("")); // an empty line is no question
    asked.apply(event(HistoryKind::Return, {"x", "x", "z"}), 1);
    EXPECT_FALSE(asked.isAsked("x"));
    EXPECT_FALSE(asked.isAsked("z"));
    // Returned more often than drawn: the next draw counts all the same.
    asked.apply(event(HistoryKind::Draw, {"x"}), 2);
    EXPECT_TRUE(asked.isAsked("x"));
    asked.apply(event(HistoryKind::Import, {"y"}), 3);
    EXPECT_TRUE(asked.isAsked("y"));
}

// A question drawn twice (two windows without a history between them, a history mended by
// hand) and returned once is asked still: one return takes one draw back, not both.
TEST(History, AQuestionDrawnTwiceAndReturnedOnceIsAskedStill)
{
    AskedQuestions asked;
    asked.apply(event(HistoryKind::Draw, {"x [1]"}), 0);
    asked.apply(event(HistoryKind::Draw, {"x [1]"}), 1);
    EXPECT_EQ(asked.timesAsked("x [1]"), 2);
    asked.apply(event(HistoryKind::Return, {"x [1]"}), 2);
    EXPECT_TRUE(asked.isAsked("x [1]"));
    EXPECT_EQ(asked.timesAsked("x [1]"), 1);
    EXPECT_EQ(asked.lastTouch("x [1]"), 2u);
    asked.apply(event(HistoryKind::Return, {"x [1]"}), 3);
    EXPECT_FALSE(asked.isAsked("x [1]"));
}

// Which event touched an asked question last decides which draw may give it back.
TEST(History, TheLastDrawOrReturnOfAQuestionIsKept)
{
    AskedQuestions asked;
    asked.apply(event(HistoryKind::Draw, {"a", "b"}), 0);
    asked.apply(event(HistoryKind::Draw, {"c"}), 1);
    asked.apply(event(HistoryKind::Import, {"a", "c"}), 2);
    EXPECT_EQ(asked.lastTouch("a"), 0u);
    EXPECT_EQ(asked.lastTouch("c"), 1u);
    asked.apply(event(HistoryKind::Return, {"a"}), 3);
    EXPECT_EQ(asked.lastTouch("a"), std::nullopt); // not asked: nothing to give back
    asked.apply(event(HistoryKind::Draw, {"a"}), 4);
    EXPECT_EQ(asked.lastTouch("a"), 4u);
    EXPECT_EQ(asked.lastTouch("b"), 0u);
}

TEST(HistoryFile, AWindowReadsOnlyWhatOthersAppendedSince)
{
    ScratchFolder folder;
    const std::string path = folder.file("quorbase.txt.history");
    HistoryFile mine(path);
    HistoryFile others(path);
    EXPECT_TRUE(readAll(mine).empty()); // no file yet: an empty history
    mine.create();
    readAll(others);
    readAll(mine);
    others.append(event(HistoryKind::Draw, {"a [1]"}));
    // A window that has not taken in the other's event cannot append, and cuts nothing.
    const std::string withTheOthers = readBytes(path);
    EXPECT_THROW(mine.append(event(HistoryKind::Draw, {"b [2]"})), EWriteError);
    EXPECT_EQ(readBytes(path), withTheOthers);
    EXPECT_EQ(readAll(mine).size(), 1u);
    mine.append(event(HistoryKind::Draw, {"b [2]"}));
    const std::vector<HistoryEvent> seen = readAll(others);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].questions, std::vector<Line>{"b [2]"});
    EXPECT_TRUE(readAll(others).empty());

    // Read from where the last look ended: a big history is not read again.
    std::ofstream(path, std::ios::binary | std::ios::app)
        << formatHistoryEvent(event(HistoryKind::Return, {"a [1]"}));
    const std::vector<HistoryEvent> appended = readAll(mine);
    ASSERT_EQ(appended.size(), 1u);
    EXPECT_EQ(appended[0].kind, HistoryKind::Return);
}

TEST(HistoryFile, ATornTailIsCutOffByTheNextAppendAndNeverCounted)
{
    ScratchFolder folder;
    const std::string path = folder.file("h");
    HistoryFile writer(path);
    writer.create();
    writer.append(event(HistoryKind::Draw, {"a [1]"}));
    const std::string whole = readBytes(path);
    const std::string torn = formatHistoryEvent(event(HistoryKind::Draw, {"b [2]"})).substr(0, 20);
    std::ofstream(path, std::ios::binary | std::ios::app) << torn;

    HistoryFile reader(path);
    EXPECT_EQ(readAll(reader).size(), 1u);
    reader.append(event(HistoryKind::Draw, {"c [3]"}));
    EXPECT_EQ(readBytes(path), whole + formatHistoryEvent(event(HistoryKind::Draw, {"c [3]"})));
}

// A failing append leaves no trace of the event: neither whole nor torn.
TEST(HistoryFile, AFailedAppendLeavesTheFileAsItWas)
{
    ScratchFolder folder;
    const std::string path = folder.file("h");
    HistoryFile history(path);
    history.create();
    history.append(event(HistoryKind::Draw, {"a [1]"}));
    const std::string before = readBytes(path);
    for (const IoStep failing : {IoStep::Write, IoStep::SyncFile}) {
        setIoObserverForTesting([&](const IoCall &call) { return call.step != failing; });
        EXPECT_THROW(history.append(event(HistoryKind::Draw, {"b [2]"})), EWriteError);
        setIoObserverForTesting({});
        EXPECT_EQ(readBytes(path), before);
    }
    history.append(event(HistoryKind::Draw, {"b [2]"}));
    history.undoLastAppend();
    EXPECT_EQ(readBytes(path), before);
}

// Another file put where the history belongs is kept as it is: nothing is appended to it, and
// the window knows it stands there.
TEST(HistoryFile, AFileThatIsNoHistoryIsNeverWrittenTo)
{
    ScratchFolder folder;
    folder.write("h", "questions [answers]\r\n");
    HistoryFile history(folder.file("h"));
    EXPECT_TRUE(readAll(history).empty());
    ASSERT_TRUE(history.damage());
    EXPECT_TRUE(history.damage()->noHistory);
    EXPECT_THROW(history.append(event(HistoryKind::Draw, {"a"})), Exception);
    EXPECT_EQ(readBytes(folder.file("h")), "questions [answers]\r\n");
}

} // namespace
