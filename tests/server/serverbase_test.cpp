// SPDX-License-Identifier: GPL-3.0-or-later
// The server base's operations against a real server: imports counted as a base file counts
// them (the same scenario run on both), draws, their ids and outcomes, returns by event and the
// rule of what a return puts back, the history's fields, and a base made by a newer quizgen.

#include "files/basefile.h"
#include "lines/memorylinelist.h"
#include "server/serverfailure.h"
#include "servertest.h"
#include "support/scratchfolder.h"

#include <functional>
#include <regex>
#include <thread>

namespace {

using namespace servertest;

// One step of an import scenario, run alike on a base file and a server base.
struct ScenarioStep
{
    // Import adds its lines, DrawAll takes every question, and ReturnLastDraw returns the latest
    // DrawAll.
    enum Kind { Import, DrawAll, ReturnLastDraw } kind;
    std::vector<Line> lines = {}; // for Import
};

// The before steps run first, then imported is imported and its counts are checked against
// expected.
struct ImportCase
{
    const char *name;
    std::vector<ScenarioStep> before;
    std::vector<Line> imported;
    // In the order added, in base, asked. For example, a, b, a, a gives {2, 2, 0}: a and b are
    // added, and the two later copies of a count as already in the base.
    BaseFile::AdditionCounts expected;
};

// Example: in a_question_asked_before, a and b are imported and both drawn, so importing a and c
// counts a as asked and adds c, giving {1, 0, 1}. In the returned case, the return puts a back in
// the base, so it counts as in base instead of asked. In the last row, the first line is already
// in the base, while the other two differ from it and are added.
const ImportCase importCases[] = {
    {"new_questions_into_an_empty_base", {}, {"a", "b", "c"}, {3, 0, 0}},
    {"a_question_twice_in_the_import", {}, {"a", "b", "a", "a"}, {2, 2, 0}},
    {"a_question_already_in_the_base", {{ScenarioStep::Import, {"a"}}}, {"a", "b"}, {1, 1, 0}},
    {"a_question_asked_before",
     {{ScenarioStep::Import, {"a", "b"}}, {ScenarioStep::DrawAll}},
     {"a", "c"},
     {1, 0, 1}},
    {"an_asked_question_twice_in_the_import",
     {{ScenarioStep::Import, {"a"}}, {ScenarioStep::DrawAll}},
     {"a", "a", "d"},
     {1, 0, 2}},
    {"a_question_returned_is_in_the_base_again",
     {{ScenarioStep::Import, {"a", "b"}}, {ScenarioStep::DrawAll}, {ScenarioStep::ReturnLastDraw}},
     {"a", "e"},
     {1, 1, 0}},
    {"bytes_above_0x7f_and_a_tab_are_questions_too",
     {{ScenarioStep::Import, {"\xc0\xe1\tx"}}},
     {"\xc0\xe1\tx", "\xff\x80", "\xc0\xe1"},
     {2, 1, 0}},
};

std::ostream &operator<<(std::ostream &out, const ImportCase &row)
{
    return out << row.name;
}

class ImportCounts : public testing::TestWithParam<ImportCase>
{
};

// Runs the scenario on an empty base file in a scratch folder, over a line list kept in memory.
BaseFile::AdditionCounts importIntoFile(const ImportCase &scenario)
{
    ScratchFolder folder("server import");
    const std::string path = folder.file("quorbase.txt");
    // The file must exist and be empty before load, so the base starts with no questions.
    folder.write("quorbase.txt", "");
    MemoryLineList lines;
    BaseFile base(lines);
    base.load(path);
    std::vector<Line> lastDraw;
    for (const ScenarioStep &step : scenario.before) {
        if (step.kind == ScenarioStep::Import)
            base.addQuestions(step.lines);
        else if (step.kind == ScenarioStep::DrawAll)
            lastDraw = base.change([](LineList &all) {
                // Removing the first line until none are left takes every question, like a draw of
                // all. What change returns is kept for a later ReturnLastDraw.
                while (all.count() > 0)
                    all.remove(0);
            });
        else
            base.returnAsked(lastDraw);
    }
    // addQuestions judges each imported line, and countAdditions turns those judgements into the
    // three counts.
    return BaseFile::countAdditions(base.addQuestions(scenario.imported));
}

BaseFile::AdditionCounts importIntoServer(const ImportCase &scenario)
{
    // A fresh database for each scenario.
    ScratchDatabase database;
    ServerBase base;
    base.open(database.conninfo());
    // Stays 0 until a DrawAll. In the table, each ReturnLastDraw comes after one.
    std::int64_t lastDraw = 0;
    // A DrawAll draws 1000. No scenario imports that many, and a draw of more than is left takes
    // what is left.
    for (const ScenarioStep &step : scenario.before) {
        if (step.kind == ScenarioStep::Import)
            base.importQuestions(step.lines);
        else if (step.kind == ScenarioStep::DrawAll)
            lastDraw = base.draw(1000, newClientDrawId()).eventId;
        else
            base.returnDraw(lastDraw);
    }
    // The server's import gives the counts itself.
    return base.importQuestions(scenario.imported);
}

// The file's counts are checked against the table, then the server's against the file's.
TEST_P(ImportCounts, AreABaseFilesCounts)
{
    const ImportCase &scenario = GetParam();
    const BaseFile::AdditionCounts file = importIntoFile(scenario);
    const BaseFile::AdditionCounts server = importIntoServer(scenario);
    EXPECT_EQ(file.added, scenario.expected.added);
    EXPECT_EQ(file.inBase, scenario.expected.inBase);
    EXPECT_EQ(file.asked, scenario.expected.asked);
    EXPECT_EQ(server.added, file.added);
    EXPECT_EQ(server.inBase, file.inBase);
    EXPECT_EQ(server.asked, file.asked);
}

INSTANTIATE_TEST_SUITE_P(Server, ImportCounts, testing::ValuesIn(importCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Each test starts from a fresh database into which the fixture's own login imported 30 questions.
class ServerBaseTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_base.open(m_database.conninfo());
        m_base.importQuestions(m_imported);
    }
    // Checks the database against the 30 imported questions at the end, whatever the test drew or
    // returned.
    void TearDown() override { expectWhole(m_database, m_imported); }

    ScratchDatabase m_database;
    std::vector<Line> m_imported = questions(30);
    ServerBase m_base;
};

TEST_F(ServerBaseTest, ImportKeepsEveryByteAndTheOrderAndRecordsOneEvent)
{
    // SetUp's import is the only event so far.
    const std::vector<ServerEvent> history = m_base.history();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].event.kind, HistoryKind::Import);
    EXPECT_EQ(history[0].event.questions, m_imported);
    EXPECT_EQ(m_base.count(), 30);
    // Nothing new: nothing recorded.
    const BaseFile::AdditionCounts again = m_base.importQuestions(m_imported);
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.inBase, 30);
    EXPECT_EQ(m_base.history().size(), 1u);
}

TEST_F(ServerBaseTest, ADrawTakesDistinctQuestionsOfTheBaseAndRecordsThem)
{
    const ClientDrawId id = newClientDrawId();
    const ServerChange drawn = m_base.draw(12, id);
    ASSERT_EQ(drawn.questions.size(), 12u);
    // A set drops repeats, so it stays at twelve only if the twelve questions are distinct.
    EXPECT_EQ(std::set<Line>(drawn.questions.begin(), drawn.questions.end()).size(), 12u);
    for (const Line &question : drawn.questions)
        EXPECT_NE(std::find(m_imported.begin(), m_imported.end(), question), m_imported.end());
    // 30 - 12 = 18 left.
    EXPECT_EQ(m_base.count(), 18);

    const std::vector<ServerEvent> history = m_base.history();
    ASSERT_EQ(history.size(), 2u);
    const ServerEvent &event = history[1];
    EXPECT_EQ(event.id, drawn.eventId);
    // Event ids grow, so the draw's id is above the import's.
    EXPECT_GT(event.id, history[0].id);
    EXPECT_EQ(event.event.kind, HistoryKind::Draw);
    EXPECT_EQ(event.event.questions, drawn.questions);
    // conninfo() without a role logs in as quizgen_test, and the event records that login.
    EXPECT_EQ(event.event.user, "quizgen_test") << "the login role";
    // gethostname may leave the buffer unterminated when the name is cut short, so the last byte
    // is kept zero.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    EXPECT_EQ(event.event.host, host);
    // Time to the second with a numeric UTC offset, with no fraction and no Z.
    EXPECT_TRUE(std::regex_match(event.event.time,
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")))
        << event.event.time;
    ASSERT_TRUE(event.clientDrawId);
    EXPECT_EQ(*event.clientDrawId, id);
    // Only the events after a given one.
    const std::vector<ServerEvent> later = m_base.history(history[0].id);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].id, drawn.eventId);
}

TEST_F(ServerBaseTest, ADrawOfMoreThanIsLeftTakesWhatIsLeftAndAnEmptyBaseRecordsNothing)
{
    // 25 of 30 leaves 5, so the next draw of 25 takes those 5.
    EXPECT_EQ(m_base.draw(25, newClientDrawId()).questions.size(), 25u);
    EXPECT_EQ(m_base.draw(25, newClientDrawId()).questions.size(), 5u);
    // The base is now empty: the draw takes nothing, gives event id 0 and records no event, which
    // leaves three events.
    const ServerChange nothing = m_base.draw(3, newClientDrawId());
    EXPECT_EQ(nothing.eventId, 0);
    EXPECT_TRUE(nothing.questions.empty());
    EXPECT_EQ(m_base.history().size(), 3u);
    EXPECT_EQ(m_base.count(), 0);
}

TEST_F(ServerBaseTest, ADrawIdIsDrawnOnceAndItsOutcomeIsKnownAfterwards)
{
    const ClientDrawId id = newClientDrawId();
    const ServerChange first = m_base.draw(4, id);
    // The same id again gives back the first draw rather than drawing four more, so 30 - 4 = 26
    // are left.
    const ServerChange again = m_base.draw(4, id);
    EXPECT_EQ(again.eventId, first.eventId);
    EXPECT_EQ(again.questions, first.questions);
    EXPECT_EQ(m_base.count(), 26);
    const std::optional<ServerChange> outcome = m_base.outcomeOf(id);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->eventId, first.eventId);
    EXPECT_EQ(outcome->questions, first.questions);
    // An id never drawn has no outcome.
    EXPECT_FALSE(m_base.outcomeOf(newClientDrawId()));
    // The id's text form is a UUID's: 36 characters with hyphens.
    EXPECT_EQ(clientDrawIdText(id).size(), 36u);
}

TEST_F(ServerBaseTest, AReturnPutsTheDrawBackOnceAndNamesIt)
{
    const ServerChange drawn = m_base.draw(5, newClientDrawId());
    const ServerReturn returned = m_base.returnDraw(drawn.eventId);
    EXPECT_EQ(returned.questions, drawn.questions);
    // All five are back, so the count is 30 again.
    EXPECT_EQ(m_base.count(), 30);
    const std::vector<ServerEvent> history = m_base.history();
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[2].event.kind, HistoryKind::Return);
    // The return event names the draw it returned.
    EXPECT_EQ(history[2].returnsDraw, drawn.eventId);
    EXPECT_EQ(history[2].id, returned.eventId);
    // Back in the base, they may be drawn again.
    EXPECT_EQ(m_base.draw(30, newClientDrawId()).questions.size(), 30u);
}

struct RefusedReturn
{
    const char *name;
    EReturnRefused::Why why;
    // Which event to return, by its place in the history (negative: an id no event has).
    int eventIndex;
};

// At that point the history holds the import, a draw and its return. Index 0 is the import and
// index 2 the return, and neither is a draw.
const RefusedReturn refusedReturns[] = {
    {"an_import", EReturnRefused::Why::NotADraw, 0},
    {"a_return", EReturnRefused::Why::NotADraw, 2},
    {"no_such_event", EReturnRefused::Why::NoSuchEvent, -1},
};

std::ostream &operator<<(std::ostream &out, const RefusedReturn &row)
{
    return out << row.name;
}

// Derives from ServerBaseTest, so each row starts from the 30-question base and ends with its
// check.
class ReturnRefused : public ServerBaseTest, public testing::WithParamInterface<RefusedReturn>
{
};

TEST_P(ReturnRefused, ChangesNothingAndSaysWhy)
{
    const RefusedReturn &row = GetParam();
    // The draw and its return give the history three events to pick from.
    const ServerChange drawn = m_base.draw(5, newClientDrawId());
    m_base.returnDraw(drawn.eventId);
    const std::vector<ServerEvent> before = m_base.history();
    const std::int64_t count = m_base.count();
    const std::int64_t eventId =
        row.eventIndex < 0 ? before.back().id + 100 : before[std::size_t(row.eventIndex)].id;
    try {
        m_base.returnDraw(eventId);
        FAIL() << "the return was made";
    } catch (const EReturnRefused &refused) {
        EXPECT_EQ(refused.why(), row.why) << refused.what();
    }
    // A refused return records no event and changes no count.
    EXPECT_EQ(m_base.history().size(), before.size());
    EXPECT_EQ(m_base.count(), count);
}

INSTANTIATE_TEST_SUITE_P(Server, ReturnRefused, testing::ValuesIn(refusedReturns),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ServerBaseTest, ADrawReturnedTwiceGivesNothingTheSecondTimeAndRecordsNothing)
{
    const ServerChange drawn = m_base.draw(5, newClientDrawId());
    EXPECT_EQ(m_base.returnDraw(drawn.eventId).questions.size(), 5u);
    const std::size_t events = m_base.history().size();
    // The second return finds every question already returned. It gives event id 0, no questions,
    // and one ReturnedAlready fate for each of the five.
    const ServerReturn again = m_base.returnDraw(drawn.eventId);
    EXPECT_EQ(again.eventId, 0);
    EXPECT_TRUE(again.questions.empty());
    ASSERT_EQ(again.fates.size(), 5u);
    for (const QuestionFate &fate : again.fates)
        EXPECT_EQ(fate.kind, QuestionFate::ReturnedAlready);
    // Nothing is recorded, and all 30 are still in the base.
    EXPECT_EQ(m_base.history().size(), events);
    EXPECT_EQ(m_base.count(), 30);
}

// A base file's history records returns without naming their draw; copied to a server, the
// return rule still holds: a return puts back only the questions no later event touched.
HistoryEvent eventOf(HistoryKind kind, std::vector<Line> questions)
{
    return {"2026-12-12T23:14:05+03:00", "host_north", "north", kind, std::move(questions)};
}

TEST(ServerReturnRule, PutsBackOnlyQuestionsNoLaterEventDrewOrReturned)
{
    ScratchDatabase database;
    ServerBase base;
    base.open(database.conninfo());
    // Only c is in the base: a and b were drawn, a was returned, then a was drawn again.
    BaseContents contents;
    contents.questions = {"c"};
    contents.events = {eventOf(HistoryKind::Import, {"a", "b", "c"}),
                       eventOf(HistoryKind::Draw, {"a", "b"}), eventOf(HistoryKind::Return, {"a"}),
                       eventOf(HistoryKind::Draw, {"a"})};
    base.copyIn(contents);
    const std::vector<ServerEvent> history = base.history();
    ASSERT_EQ(history.size(), 4u);
    // The first draw's fates, before any return. Event 3 drew a again, so a stays out and its fate
    // carries that draw's time. No later event touched b, so b goes back.
    const std::vector<QuestionFate> before = base.drawFate(history[1].id);
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[0].kind, QuestionFate::DrawnAgain);
    EXPECT_EQ(before[0].drawnAgainAt, "2026-12-12T23:14:05+03:00");
    EXPECT_EQ(before[1].kind, QuestionFate::GoesBack);
    const ServerReturn returned = base.returnDraw(history[1].id);
    EXPECT_EQ(returned.questions, std::vector<Line>{"b"}) << "a was drawn again since";
    // c and the returned b: 2.
    EXPECT_EQ(base.count(), 2);
    // The later draw of a goes back with its own return.
    EXPECT_EQ(base.returnDraw(history[3].id).questions, std::vector<Line>{"a"});
    expectWhole(database, {"a", "b", "c"});
}

TEST(ServerReturnRule, ADrawWhoseEveryQuestionWasDrawnAgainGivesNothingBackAndSaysWhen)
{
    ScratchDatabase database;
    ServerBase base;
    base.open(database.conninfo());
    BaseContents contents;
    contents.events = {eventOf(HistoryKind::Import, {"a"}), eventOf(HistoryKind::Draw, {"a"}),
                       eventOf(HistoryKind::Return, {"a"}), eventOf(HistoryKind::Draw, {"a"})};
    // The second draw gets its own time, so the check below can tell that the fate carries the
    // later draw's time and not the first's.
    contents.events[3].time = "2026-12-13T20:05:00+03:00";
    base.copyIn(contents);
    // Returning the first draw finds its only question drawn again by event 3. Nothing goes back,
    // no event is made and the base stays empty.
    const ServerReturn returned = base.returnDraw(base.history()[1].id);
    EXPECT_EQ(returned.eventId, 0);
    ASSERT_EQ(returned.fates.size(), 1u);
    EXPECT_EQ(returned.fates[0].kind, QuestionFate::DrawnAgain);
    EXPECT_EQ(returned.fates[0].drawnAgainAt, "2026-12-13T20:05:00+03:00");
    EXPECT_EQ(base.history().size(), 4u);
    EXPECT_EQ(base.count(), 0);
    expectWhole(database, {"a"});
}

TEST(ServerBaseWithoutSchema, CountsNothingAndRefusesWhatNeedsABase)
{
    ScratchDatabase database;
    ServerBase base;
    // The fresh database has no quizgen schema.
    base.open(database.conninfo());
    EXPECT_FALSE(base.exists());
    // Counting without a base gives 0 rather than failing.
    EXPECT_EQ(base.count(), 0);
    // Draw, history and return each need the base, so each must fail with NoBase.
    for (const auto &operation :
         std::vector<std::function<void()>>{[&] { base.draw(1, newClientDrawId()); },
                                            [&] { base.history(); }, [&] { base.returnDraw(1); }}) {
        try {
            operation();
            ADD_FAILURE() << "made on a database without a base";
        } catch (const EServerFailure &failure) {
            EXPECT_EQ(failure.kind(), EServerFailure::Kind::NoBase) << failure.what();
        }
    }
    EXPECT_FALSE(base.exists()) << "only a write makes the base";
    // The first import makes the base.
    base.importQuestions({"a"});
    EXPECT_TRUE(base.exists());
}

TEST(ServerBaseVersion, ABaseOfANewerQuizgenIsRefused)
{
    ScratchDatabase database;
    {
        ServerBase base;
        base.open(database.conninfo());
        base.importQuestions({"a"});
    }
    // Set as administrator. The expected message shows that 3 is taken as newer than this build's
    // version.
    database.administrator().exec("UPDATE quizgen.schema_info SET version = 3");
    ServerBase base;
    try {
        // open itself checks the version, so the refusal comes before any operation.
        base.open(database.conninfo());
        FAIL() << "opened";
    } catch (const EServerFailure &failure) {
        EXPECT_EQ(failure.kind(), EServerFailure::Kind::NoBase);
        EXPECT_NE(std::string(failure.what()).find("newer quizgen"), std::string::npos)
            << failure.what();
    }
}

TEST(ServerBaseMaking, TwoFirstImportsAtOnceMakeOneSchema)
{
    ScratchDatabase database;
    std::vector<std::thread> importers;
    std::atomic<int> failures{0};
    for (int i = 0; i < 4; ++i)
        importers.emplace_back([&, i] {
            try {
                ServerBase base;
                base.open(database.conninfo());
                // Four threads each import ten questions of their own into a database with no base
                // yet, so each may be the one to make it.
                base.importQuestions(questions(10, "importer" + std::to_string(i)));
            } catch (const std::exception &failure) {
                ++failures;
                ADD_FAILURE() << failure.what();
            }
        });
    for (std::thread &importer : importers)
        importer.join();
    EXPECT_EQ(failures, 0);
    ServerBase base;
    base.open(database.conninfo());
    // 4 × 10 distinct questions = 40, with one import event per thread.
    EXPECT_EQ(base.count(), 40);
    EXPECT_EQ(base.history().size(), 4u);
}

TEST(ServerBaseMaking, HostsImportingTheSameQuestionsAtOnceAddEachOnce)
{
    ScratchDatabase database;
    {
        // The base is made first, so only the imports of the same questions race.
        ServerBase owner;
        owner.open(database.conninfo());
        owner.importQuestions({"first"});
    }
    const std::vector<Line> shared = questions(300, "shared");
    // One slot per thread, so each thread writes only its own.
    std::vector<BaseFile::AdditionCounts> counts(4);
    std::vector<std::thread> importers;
    for (std::size_t i = 0; i < counts.size(); ++i)
        importers.emplace_back([&, i] {
            try {
                ServerBase base;
                base.open(database.conninfo());
                counts[i] = base.importQuestions(shared);
            } catch (const std::exception &failure) {
                ADD_FAILURE() << failure.what();
            }
        });
    for (std::thread &importer : importers)
        importer.join();
    int added = 0;
    for (const BaseFile::AdditionCounts &count : counts) {
        added += count.added;
        // Each thread sees every question either as added by itself or as already in the base.
        EXPECT_EQ(count.added + count.inBase, 300);
    }
    // Summed over all threads, each shared question is added by exactly one of them.
    EXPECT_EQ(added, 300) << "each question added once";
    std::vector<Line> imported = shared;
    imported.push_back("first");
    // The 300 shared questions plus first.
    expectWhole(database, imported);
}

} // namespace
