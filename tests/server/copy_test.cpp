// SPDX-License-Identifier: GPL-3.0-or-later
// A whole base with its history copied from a base file to a server and back: the same
// questions, byte for byte and in order, and the same events, their times as their makers saw
// them; a target that holds questions or history is refused, and nothing is written to it.

#include "files/basefile.h"
#include "lines/memorylinelist.h"
#include "server/basecopy.h"
#include "server/serverfailure.h"
#include "servertest.h"
#include "support/scratchfolder.h"

namespace {

using namespace servertest;

void expectSameEvents(const std::vector<HistoryEvent> &actual,
                      const std::vector<HistoryEvent> &expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].time, expected[i].time) << "event " << i;
        EXPECT_EQ(actual[i].user, expected[i].user) << "event " << i;
        EXPECT_EQ(actual[i].host, expected[i].host) << "event " << i;
        EXPECT_EQ(actual[i].kind, expected[i].kind) << "event " << i;
        EXPECT_EQ(actual[i].questions, expected[i].questions) << "event " << i;
    }
}

// A base file that windows have worked on: an import, draws, a return.
std::string makeFileBase(const ScratchFolder &folder, const std::vector<Line> &imported)
{
    const std::string path = folder.file("quorbase.txt");
    folder.write("quorbase.txt", "");
    MemoryLineList lines;
    BaseFile base(lines);
    base.load(path);
    base.addQuestions(imported);
    const auto drawFirst = [](int n) {
        return [n](LineList &all) {
            for (int i = 0; i < n && all.count() > 0; ++i)
                all.remove(0);
        };
    };
    base.change(drawFirst(5));
    const std::vector<Line> second = base.change(drawFirst(3));
    base.returnAsked(second);
    base.change(drawFirst(2));
    return path;
}

TEST(BaseCopy, FromAFileToAServerAndBackKeepsQuestionsAndEvents)
{
    ScratchFolder folder("copy");
    const std::vector<Line> imported = questions(40);
    const std::string path = makeFileBase(folder, imported);
    const BaseContents original = readFileBase(path);
    ASSERT_EQ(original.questions.size(), 33u);
    ASSERT_EQ(original.events.size(), 5u);

    ScratchDatabase database;
    ServerBase server;
    server.open(database.conninfo());
    EXPECT_EQ(server.copyIn(original), 0);
    EXPECT_EQ(server.count(), 33);
    expectWhole(database, imported);

    // The server's own history, with ids, reads as the file's.
    std::vector<HistoryEvent> serverEvents;
    for (const ServerEvent &event : server.history())
        serverEvents.push_back(event.event);
    expectSameEvents(serverEvents, original.events);

    const BaseContents out = server.copyOut();
    EXPECT_EQ(out.questions, original.questions);
    ScratchFolder back("copy back");
    writeFileBase(back.file("quorbase.txt"), out);
    const BaseContents again = readFileBase(back.file("quorbase.txt"));
    EXPECT_EQ(again.questions, original.questions);
    expectSameEvents(again.events, original.events);
    EXPECT_EQ(readBytes(back.file("quorbase.txt")), readBytes(folder.file("quorbase.txt")))
        << "the base file, byte for byte";

    // What the file's history holds as asked is asked on the server too.
    const BaseFile::AdditionCounts counts = server.importQuestions(imported);
    EXPECT_EQ(counts.added, 0);
    EXPECT_EQ(counts.asked, 7);
    EXPECT_EQ(counts.inBase, 33);
}

TEST(BaseCopy, TimesKeepTheirMakersOffsets)
{
    BaseContents contents;
    contents.events = {
        {"2026-12-12T23:14:05+03:00", "host_north", "north", HistoryKind::Import, {"a", "b"}},
        {"2026-12-12T20:14:05-05:30", "host_south", "south", HistoryKind::Draw, {"a"}},
        {"2027-01-01T00:00:00+00:00", "host_west", "west", HistoryKind::Return, {"a"}},
    };
    contents.questions = {"a", "b"};
    ScratchDatabase database;
    ServerBase server;
    server.open(database.conninfo());
    server.copyIn(contents);
    expectSameEvents(server.copyOut().events, contents.events);
}

TEST(BaseCopy, LeavesOutSecondCopiesAndAskedQuestionsAndSaysHowMany)
{
    BaseContents contents;
    contents.questions = {"a", "b", "a", "c"};
    contents.events = {{"2026-12-12T23:14:05+03:00", "u", "h", HistoryKind::Draw, {"c"}}};
    ScratchDatabase database;
    ServerBase server;
    server.open(database.conninfo());
    EXPECT_EQ(server.copyIn(contents), 2);
    EXPECT_EQ(server.copyOut().questions, (std::vector<Line>{"a", "b"}));
}

TEST(BaseCopy, ATimeOfNoKnownFormIsRefusedWhole)
{
    BaseContents contents;
    contents.questions = {"a"};
    contents.events = {{"yesterday", "u", "h", HistoryKind::Draw, {"b"}}};
    ScratchDatabase database;
    ServerBase server;
    server.open(database.conninfo());
    EXPECT_THROW(server.copyIn(contents), EServerFailure);
    EXPECT_FALSE(server.exists()) << "nothing was made";
}

TEST(BaseCopy, AServerBaseWithQuestionsOrHistoryIsNoTarget)
{
    ScratchDatabase database;
    ServerBase server;
    server.open(database.conninfo());
    server.importQuestions({"a"});
    EXPECT_THROW(server.copyIn({{"x"}, {}}), EBaseNotEmpty);
    server.draw(1, newClientDrawId());
    ASSERT_EQ(server.count(), 0);
    EXPECT_THROW(server.copyIn({{"x"}, {}}), EBaseNotEmpty) << "its history is not empty";
    EXPECT_EQ(server.count(), 0);
    EXPECT_EQ(server.history().size(), 2u);
}

TEST(BaseCopy, AFileBaseWithQuestionsOrHistoryIsNoTarget)
{
    const BaseContents contents{
        {"x"}, {{"2026-12-12T23:14:05+03:00", "u", "h", HistoryKind::Import, {"x"}}}};
    ScratchFolder folder("copy target");
    folder.write("full.txt", "a\r\n");
    EXPECT_THROW(writeFileBase(folder.file("full.txt"), contents), EBaseNotEmpty);
    EXPECT_EQ(readBytes(folder.file("full.txt")), "a\r\n");

    // A history alone, its base deleted, still records what was asked.
    folder.write("drawn.txt.history",
                 std::string(historyFileHeader()) + formatHistoryEvent(contents.events[0]));
    EXPECT_THROW(writeFileBase(folder.file("drawn.txt"), contents), EBaseNotEmpty);
    EXPECT_FALSE(std::filesystem::exists(folder.file("drawn.txt")));

    // An empty base with an empty history is a target.
    folder.write("empty.txt", "");
    folder.write("empty.txt.history", std::string(historyFileHeader()));
    writeFileBase(folder.file("empty.txt"), contents);
    const BaseContents written = readFileBase(folder.file("empty.txt"));
    EXPECT_EQ(written.questions, contents.questions);
    expectSameEvents(written.events, contents.events);
}

} // namespace
