// SPDX-License-Identifier: GPL-3.0-or-later
// The history as a record that one careless act cannot break: a return gives back only what its
// draw still holds asked; damage is never cut, and nothing is recorded after it until it is
// mended; an editor's trimming or CR LF ends leave a format 2 history readable; a history
// changed under a window is said; a history is never seen half made.

#include "files/basefile.h"
#include "files/history.h"
#include "files/historyformat.h"
#include "files/iosteps.h"
#include "lines/failures.h"
#include "lines/memorylinelist.h"
#include "support/iofaults.h"
#include "support/scratchfolder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

namespace {

HistoryEvent event(HistoryKind kind, std::vector<Line> questions)
{
    return {"2026-12-12T23:14:05+03:00", "anna", "host1", kind, std::move(questions)};
}

std::string baseOf(int count, const std::string &tag = "q")
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += tag + " question " + std::to_string(i) + " [answer]" + (i % 2 ? " " : "") + "\r\n";
    return text;
}

// Draws the first `count` lines of the base.
std::vector<Line> drawFirst(BaseFile &base, int count)
{
    return base.change([count](LineList &lines) {
        for (int i = 0; i < count && lines.count() > 0; ++i)
            lines.remove(0);
    });
}

std::vector<HistoryEvent> eventsIn(const std::string &bytes, HistoryFormat format)
{
    std::vector<HistoryEvent> events;
    const HistoryHeaderLook look = lookAtHistoryHeader(bytes);
    parseHistoryEvents(std::string_view(bytes).substr(look.length),
                       [&](HistoryEvent &&e) { events.push_back(std::move(e)); }, format);
    return events;
}

// What careless editors do to a text file.
std::string trimmedLines(const std::string &bytes)
{
    return std::regex_replace(bytes, std::regex("[ \t]+\n"), "\n");
}
std::string withCrLf(const std::string &bytes)
{
    return std::regex_replace(bytes, std::regex("\n"), "\r\n");
}

struct EditorCase
{
    const char *name;
    HistoryFormat format;
    std::string (*edit)(const std::string &);
    bool readable; // every event still read, with its questions as written
};

void PrintTo(const EditorCase &row, std::ostream *out)
{
    *out << row.name;
}

const EditorCase editorCases[] = {
    {"format_2_trimmed", HistoryFormat::V2, trimmedLines, true},
    {"format_2_crlf", HistoryFormat::V2, withCrLf, true},
    {"format_2_trimmed_and_crlf",
     HistoryFormat::V2, [](const std::string &b) { return withCrLf(trimmedLines(b)); }, true},
    {"format_1_trimmed", HistoryFormat::V1, trimmedLines, false},
    {"format_1_crlf", HistoryFormat::V1, withCrLf, false},
};

class EditedHistory : public testing::TestWithParam<EditorCase>
{
};

// Stored lines end in spaces often (a third of the sample's do): format 2 keeps them behind an
// end mark, so an editor's trimming takes nothing of them.
TEST_P(EditedHistory, Format2SurvivesWhatEditorsDoAndFormat1IsDamage)
{
    const EditorCase &row = GetParam();
    const std::vector<HistoryEvent> written = {
        event(HistoryKind::Draw, {"ends in a space ", "ends in a tab\t", "plain"}),
        event(HistoryKind::Return, {"ends in a space "}),
        event(HistoryKind::Draw, {"two spaces  ", "x"}),
    };
    std::string bytes(historyHeader(row.format));
    for (const HistoryEvent &e : written)
        bytes += formatHistoryEvent(e, row.format);
    const std::string edited = row.edit(bytes);

    const HistoryHeaderLook look = lookAtHistoryHeader(edited);
    ASSERT_EQ(look.kind, HistoryHeaderLook::History);
    EXPECT_EQ(look.format, row.format);
    if (row.readable) {
        const std::vector<HistoryEvent> read = eventsIn(edited, row.format);
        ASSERT_EQ(read.size(), written.size());
        for (std::size_t i = 0; i < read.size(); ++i)
            EXPECT_EQ(read[i].questions, written[i].questions) << i;
    } else {
        const HistoryRead first = readHistoryEvent(edited, look.length, row.format);
        EXPECT_EQ(first.kind, HistoryRead::Damaged);
    }
}

INSTANTIATE_TEST_SUITE_P(History, EditedHistory, testing::ValuesIn(editorCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Only a last event with no whole end line after it is a kill's torn tail; a byte changed in an
// event with others after it is damage, wherever it lies.
TEST(HistoryRead, OnlyALastEventCutShortIsTornAnythingElseIsDamage)
{
    for (const HistoryFormat format : {HistoryFormat::V1, HistoryFormat::V2}) {
        const std::string first = formatHistoryEvent(event(HistoryKind::Draw, {"a [1]"}), format);
        const std::string second =
            formatHistoryEvent(event(HistoryKind::Draw, {"b [2]", "c [3]"}), format);
        for (std::size_t cut = 1; cut < second.size(); ++cut)
            EXPECT_EQ(readHistoryEvent(first + second.substr(0, cut), first.size(), format).kind,
                      HistoryRead::Torn)
                << "cut after " << cut;
        for (std::size_t at = 0; at < first.size(); ++at) {
            std::string damaged = first + second;
            damaged[at] = damaged[at] == 'x' ? 'y' : 'x';
            const HistoryRead read = readHistoryEvent(damaged, 0, format);
            EXPECT_EQ(read.kind, HistoryRead::Damaged) << "byte " << at;
            // The event's last line break gone, its end line swallows the next event's first.
            const bool lastBreak = at + 1 == first.size();
            EXPECT_EQ(nextWholeHistoryEvent(damaged, 0, format),
                      lastBreak ? damaged.size() : first.size())
                << "byte " << at;
        }
    }
}

// An import's event is written a piece at a time, its checksum taken as the pieces pass: one of
// many pieces, with a question longer than a piece among them, reads back whole, as it was.
TEST(HistoryRead, AnEventOfManyPiecesReadsBackWhole)
{
    std::vector<Line> questions;
    for (int i = 0; i < 3000; ++i)
        questions.push_back("imported question " + std::to_string(i) + " [answer]");
    questions.insert(questions.begin() + 1000, std::string(100'000, 'x') + " [long]");
    for (const HistoryFormat format : {HistoryFormat::V1, HistoryFormat::V2}) {
        const std::string bytes = formatHistoryEvent(event(HistoryKind::Import, questions), format);
        const HistoryRead read = readHistoryEvent(bytes, 0, format);
        ASSERT_EQ(read.kind, HistoryRead::Event);
        EXPECT_EQ(read.event.length, bytes.size());
        const std::vector<std::string_view> back = historyQuestions(bytes, read.event, format);
        EXPECT_TRUE(std::equal(back.begin(), back.end(), questions.begin(), questions.end()));
    }
}

TEST(HistoryHeader, SaysWhichFormatOrThatItIsNoHistory)
{
    EXPECT_EQ(lookAtHistoryHeader("quizgen history 1\n").format, HistoryFormat::V1);
    EXPECT_EQ(lookAtHistoryHeader("quizgen history 2\r\nevent").format, HistoryFormat::V2);
    EXPECT_EQ(lookAtHistoryHeader("quizgen history 2\r\n").length, 19u);
    EXPECT_EQ(lookAtHistoryHeader("quizgen hist").kind, HistoryHeaderLook::Unfinished);
    EXPECT_EQ(lookAtHistoryHeader("").kind, HistoryHeaderLook::Unfinished);
    EXPECT_EQ(lookAtHistoryHeader("quizgen history 3\n").kind, HistoryHeaderLook::NoHistory);
    EXPECT_EQ(lookAtHistoryHeader("hello world\n").kind, HistoryHeaderLook::NoHistory);
    EXPECT_EQ(lookAtHistoryHeader("quizgen history 2 and more").kind,
              HistoryHeaderLook::NoHistory);
}

// A torn tail longer than the event written after it must go whole: the end of the tail would
// otherwise stay behind the new event, and the history would read as damaged from there.
TEST(HistoryFile, ATornTailLongerThanTheNextEventIsCutWhole)
{
    ScratchFolder folder;
    const std::string path = folder.file("h");
    HistoryFile writer(path);
    writer.create();
    writer.append(event(HistoryKind::Draw, {"a [1]"}));
    const std::string whole = readBytes(path);
    std::vector<Line> many;
    for (int i = 0; i < 50; ++i)
        many.push_back("torn question " + std::to_string(i) + " [answer]");
    const std::string torn = formatHistoryEvent(event(HistoryKind::Draw, many));
    folder.write("h", whole + torn.substr(0, torn.size() - 30));

    HistoryFile reader(path);
    std::size_t events = 0;
    reader.takeIn([] {}, [&](const HistoryEvent &) { ++events; });
    EXPECT_EQ(events, 1u);
    const HistoryEvent next = event(HistoryKind::Draw, {"c [3]"});
    reader.append(next);
    EXPECT_EQ(readBytes(path), whole + formatHistoryEvent(next));
}

// A draw returned, then drawn again: the first draw can no longer give anything back, and the
// second one gives back its own questions once.
TEST(ReturnsByEvent, ADrawGivesBackOnlyWhatItStillHoldsAsked)
{
    ScratchFolder folder;
    const std::string path = folder.file("quorbase.txt");
    folder.write("quorbase.txt", baseOf(5));
    MemoryLineList lines;
    BaseFile base(lines);
    base.load(path);

    const std::vector<Line> first = drawFirst(base, 5);
    const std::string firstDraw = base.lastEventId();
    ASSERT_FALSE(firstDraw.empty());
    const BaseFile::DrawReturn back = base.returnDraw(firstDraw);
    EXPECT_TRUE(back.found);
    EXPECT_EQ(std::count(back.returned.begin(), back.returned.end(), true), 5);
    EXPECT_EQ(lines.count(), 5);

    // Returned already: nothing goes back twice.
    const std::string afterReturn = readBytes(path);
    const std::string historyAfterReturn = readBytes(path + ".history");
    const BaseFile::DrawReturn twice = base.returnDraw(firstDraw);
    EXPECT_EQ(twice.returnedAlready, 5);
    EXPECT_EQ(std::count(twice.returned.begin(), twice.returned.end(), true), 0);
    EXPECT_EQ(readBytes(path), afterReturn);
    EXPECT_EQ(readBytes(path + ".history"), historyAfterReturn);

    // Drawn again, in another window: the first draw's return would hand out the second's.
    MemoryLineList otherLines;
    BaseFile other(otherLines);
    other.load(path);
    const std::vector<Line> second = drawFirst(other, 5);
    const std::string secondDraw = other.lastEventId();
    const BaseFile::DrawReturn stale = base.returnDraw(firstDraw);
    EXPECT_EQ(stale.drawnAgain, 5);
    EXPECT_FALSE(stale.drawnAgainAt.empty());
    EXPECT_EQ(std::count(stale.returned.begin(), stale.returned.end(), true), 0);
    EXPECT_EQ(lines.count(), 0);
    EXPECT_EQ(readBytes(path), "");

    // The second draw's own return works once.
    const BaseFile::DrawReturn own = base.returnDraw(secondDraw, &second);
    EXPECT_EQ(std::count(own.returned.begin(), own.returned.end(), true), 5);
    EXPECT_EQ(lines.count(), 5);
    // Asked by another id, or with other questions, there is no such draw.
    EXPECT_FALSE(base.returnDraw("no such id").found);
    const std::vector<Line> others = {"some other [question]"};
    EXPECT_FALSE(base.returnDraw(secondDraw, &others).found);
}

// An empty line is no question: put in with questions, it goes into the base but never into the
// history, and an import's questions are recorded as they were added.
TEST(ReturnsByEvent, AnEmptyLinePutBackIsNotRecorded)
{
    ScratchFolder folder;
    const std::string path = folder.file("quorbase.txt");
    folder.write("quorbase.txt", baseOf(2));
    MemoryLineList lines;
    BaseFile base(lines);
    base.load(path);
    base.change([](LineList &base) {
        base.append("back [1]");
        base.append("");
        base.append("back [2]");
    });
    base.addQuestions({"new [1]", "new [2]"});
    EXPECT_EQ(lines.count(), 7);
    const std::vector<HistoryEvent> events =
        eventsIn(readBytes(path + ".history"), HistoryFormat::V2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, HistoryKind::Return);
    EXPECT_EQ(events[0].questions, (std::vector<Line>{"back [1]", "back [2]"}));
    EXPECT_EQ(events[1].kind, HistoryKind::Import);
    EXPECT_EQ(events[1].questions, (std::vector<Line>{"new [1]", "new [2]"}));
}

// A return names the draw it gives back, and the history keeps ids from one window to another.
TEST(ReturnsByEvent, AReturnIsRecordedWithTheDrawItGivesBack)
{
    ScratchFolder folder;
    const std::string path = folder.file("quorbase.txt");
    folder.write("quorbase.txt", baseOf(3));
    MemoryLineList lines;
    BaseFile base(lines);
    base.load(path);
    drawFirst(base, 2);
    const std::string drawId = base.lastEventId();
    base.returnDraw(drawId);
    const std::vector<HistoryEvent> events =
        eventsIn(readBytes(path + ".history"), HistoryFormat::V2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].id, drawId);
    EXPECT_EQ(events[1].kind, HistoryKind::Return);
    EXPECT_EQ(events[1].returns, drawId);
    EXPECT_NE(events[1].id, drawId);
}

// A format 1 history (made by an earlier version) is still read and written in its own format,
// its events known by their positions.
TEST(ReturnsByEvent, AFormat1HistoryGivesIdsByPositionAndStaysFormat1)
{
    ScratchFolder folder;
    const std::string path = folder.file("quorbase.txt");
    folder.write("quorbase.txt", baseOf(4));
    const HistoryEvent old = event(HistoryKind::Draw, {"drawn long ago [x]"});
    folder.write("quorbase.txt.history",
                 std::string(historyHeader(HistoryFormat::V1)) +
                     formatHistoryEvent(old, HistoryFormat::V1));
    MemoryLineList lines;
    BaseFile base(lines);
    base.load(path);
    drawFirst(base, 1);
    EXPECT_EQ(base.lastEventId(), "2");
    EXPECT_EQ(base.returnDraw("2").returned, std::vector<bool>{true});
    EXPECT_EQ(base.returnDraw("2").returnedAlready, 1);
    EXPECT_EQ(lines.count(), 4);
    const std::string history = readBytes(path + ".history");
    EXPECT_TRUE(history.starts_with(historyHeader(HistoryFormat::V1)));
    EXPECT_EQ(eventsIn(history, HistoryFormat::V1).size(), 3u);
    // "drawn long ago" is event 1: asked still, and given back by its id.
    const BaseFile::DrawReturn back = base.returnDraw("1");
    EXPECT_EQ(back.returned, std::vector<bool>{true});
}

// One byte changed in the second of many draws: before, the next draw cut the history there
// and every later draw's questions came back with the next import. Now nothing is written and
// every change that would be recorded is refused, naming the history and the line.
TEST(HistoryDamage, IsNeverCutAndStopsEveryRecordedChange)
{
    ScratchFolder folder;
    const std::string path = folder.file("quorbase.txt");
    folder.write("quorbase.txt", baseOf(60));
    {
        MemoryLineList lines;
        BaseFile base(lines);
        base.load(path);
        for (int i = 0; i < 21; ++i)
            drawFirst(base, 2);
    }
    std::string history = readBytes(path + ".history");
    const std::size_t second = history.find("event\t", history.find("event\t") + 1);
    const std::size_t flip = history.find('\n', second) + 3; // in its first question
    history[flip] = history[flip] == 'x' ? 'y' : 'x';
    folder.write("quorbase.txt.history", history);
    const std::string base60 = readBytes(path);

    MemoryLineList lines;
    BaseFile base(lines);
    base.load(path);
    ASSERT_TRUE(base.historyDamage());
    EXPECT_EQ(base.historyDamage()->line, 6u); // the header, the first event's four lines
    // Every whole event still counts: no question any of them drew is in the base.
    EXPECT_EQ(lines.count(), 60 - 42);
    try {
        drawFirst(base, 1);
        ADD_FAILURE() << "a draw was made over a damaged history";
    } catch (const EHistoryDamaged &damaged) {
        EXPECT_EQ(damaged.line(), 6u);
        EXPECT_NE(std::string(damaged.what()).find(path + ".history"), std::string::npos);
        EXPECT_NE(std::string(damaged.what()).find("восстановите из копии или переименуйте файл"),
                  std::string::npos);
    }
    EXPECT_THROW(base.addQuestions({"brand new [q]"}), EHistoryDamaged);
    EXPECT_THROW(base.returnDraw("1"), EHistoryDamaged);
    EXPECT_EQ(readBytes(path + ".history"), history);
    EXPECT_EQ(readBytes(path), base60);
    EXPECT_EQ(lines.count(), 60 - 42);
}

// An editor that trims trailing spaces of a format 1 history breaks every event with one: the
// next import must not bring what they drew back (it did: the history was cut to one event).
TEST(HistoryDamage, AFormat1HistoryTrimmedByAnEditorKeepsItsQuestionsOut)
{
    ScratchFolder folder;
    const std::string path = folder.file("quorbase.txt");
    folder.write("quorbase.txt", baseOf(10));
    std::string history(historyHeader(HistoryFormat::V1));
    std::vector<Line> drawn;
    for (int i = 0; i < 10; i += 2) {
        const std::vector<Line> pair = {"q question " + std::to_string(i) + " [answer]",
                                        "q question " + std::to_string(i + 1) + " [answer] "};
        history += formatHistoryEvent(event(HistoryKind::Draw, pair), HistoryFormat::V1);
        drawn.insert(drawn.end(), pair.begin(), pair.end());
    }
    folder.write("quorbase.txt.history", trimmedLines(history));
    folder.write("quorbase.txt", "");
    MemoryLineList lines;
    BaseFile base(lines);
    base.load(path);
    ASSERT_TRUE(base.historyDamage());
    EXPECT_THROW(base.addQuestions(drawn), EHistoryDamaged);
    EXPECT_EQ(readBytes(path), "");
    EXPECT_EQ(readBytes(path + ".history"), trimmedLines(history));
}

// Replaced by another file while a window is open: the next draw is refused and says so, and
// nothing is written to that file. Deleted: the next change says so once, and the one after
// starts a new history.
TEST(HistoryChangedUnderAWindow, IsSaidAndNothingIsRecordedNowhere)
{
    ScratchFolder folder;
    const std::string path = folder.file("quorbase.txt");
    folder.write("quorbase.txt", baseOf(6));
    MemoryLineList lines;
    BaseFile base(lines);
    base.load(path);
    drawFirst(base, 1);

    folder.write("quorbase.txt.history", "hello world\n");
    EXPECT_THROW(drawFirst(base, 1), EHistoryDamaged);
    EXPECT_EQ(readBytes(path + ".history"), "hello world\n");
    EXPECT_EQ(lines.count(), 5);

    std::filesystem::remove(path + ".history");
    EXPECT_THROW(drawFirst(base, 1), Exception);
    EXPECT_FALSE(std::filesystem::exists(path + ".history"));
    EXPECT_EQ(lines.count(), 5);
    EXPECT_EQ(drawFirst(base, 1).size(), 1u);
    EXPECT_EQ(eventsIn(readBytes(path + ".history"), HistoryFormat::V2).size(), 1u);
}

// A window killed while it made a history must leave none, or a whole one: before, the file was
// made first and its header written after, and a kill between left a file of no bytes. Two
// windows then took it in as empty; once one had written to it, the other could never append
// again ("Stale file handle") for the rest of its life.
TEST(HistoryCreation, AKillWhileMakingTheHistoryLeavesNoneHalfMade)
{
    ScratchFolder folder;
    const std::string path = folder.file("quorbase.txt");
    folder.write("quorbase.txt", baseOf(6));
    // Killed at its first write: the history's header, the only thing a load writes.
    int status = 0;
    ASSERT_TRUE(killedAtFirstWrite(
        [&] {
            MemoryLineList lines;
            BaseFile base(lines);
            base.load(path);
        },
        status));
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(std::filesystem::exists(path + ".history"));

    MemoryLineList firstLines, secondLines;
    BaseFile first(firstLines), second(secondLines);
    first.load(path);
    second.load(path);
    EXPECT_EQ(drawFirst(first, 1).size(), 1u);
    EXPECT_EQ(drawFirst(second, 1).size(), 1u);
    EXPECT_EQ(drawFirst(first, 1).size(), 1u);
    EXPECT_EQ(eventsIn(readBytes(path + ".history"), HistoryFormat::V2).size(), 3u);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"quorbase.txt", "quorbase.txt.history"}))
        << "the killed making's temporary file is left";
}

// A history a writer of old left empty, taken in by two windows before either wrote to it: the
// one that writes second reads the header the first one wrote, and never writes over it.
TEST(HistoryCreation, AnEmptyHistoryTakenInByTwoWindowsServesBoth)
{
    ScratchFolder folder;
    const std::string path = folder.file("quorbase.txt");
    folder.write("quorbase.txt", baseOf(6));
    folder.write("quorbase.txt.history", "");
    MemoryLineList firstLines, secondLines;
    BaseFile first(firstLines), second(secondLines);
    first.load(path);
    second.load(path);
    EXPECT_EQ(drawFirst(first, 1).size(), 1u);
    EXPECT_EQ(drawFirst(second, 1).size(), 1u);
    EXPECT_EQ(drawFirst(first, 1).size(), 1u);
    EXPECT_EQ(eventsIn(readBytes(path + ".history"), HistoryFormat::V2).size(), 3u);
    EXPECT_EQ(firstLines.count(), 3);
}

// Copies of asked questions an editor wrote back leave the file at the next closing, even where
// a transaction that changed nothing came between (it took them in without remembering that the
// file then held more than the window).
TEST(OneTakeIn, AnAskedCopyWrittenBackLeavesAtClosingAfterATransactionThatChangedNothing)
{
    ScratchFolder folder;
    const std::string path = folder.file("quorbase.txt");
    folder.write("quorbase.txt", baseOf(4));
    MemoryLineList lines;
    BaseFile base(lines);
    base.load(path);
    const std::vector<Line> drawn = drawFirst(base, 1);
    // An editor that read the base before the draw saved it a while ago: no look will compare
    // its content again for being written within a tick of it.
    folder.write("quorbase.txt", baseOf(4));
    const struct timespec aWhileAgo[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), aWhileAgo, 0), 0);
    // An import of a question the base holds: a transaction that changes nothing.
    EXPECT_EQ(base.addQuestions({"q question 2 [answer]"}),
              std::vector<BaseFile::Addition>{BaseFile::Addition::InBase});
    base.writeBack();
    EXPECT_EQ(readBytes(path), baseOf(4).substr(baseOf(1).size()));
}

} // namespace
