// SPDX-License-Identifier: GPL-3.0-or-later
// One interface, both kinds of base: every case runs on a base file and on a server base and
// must read the same through the interface (what a draw takes, what a return puts back and
// leaves, an import's counts, the history's events and their handles), and a name picks the kind
// it names, shown without a password.

#include "bases/basename.h"
#include "bases/questionbase.h"
#include "bases/serverquestionbase.h"
#include "server/serverfailure.h"
#include "server/serversteps.h"
#include "servertest.h"
#include "support/scratchfolder.h"

#include <memory>
#include <set>
#include <thread>

namespace {

using namespace servertest;

enum class Kind { File, Server };

// A base of either kind, fresh for one test, with a second handle on it as another host's.
class BaseOfKind : public testing::TestWithParam<Kind>
{
protected:
    void SetUp() override
    {
        if (GetParam() == Kind::File) {
            m_folder = std::make_unique<ScratchFolder>("question base");
            m_name = m_folder->file("quorbase.txt");
        } else {
            m_database = std::make_unique<ScratchDatabase>();
            m_name = m_database->conninfo();
        }
        m_base = questionBaseNamed(m_name);
        const BaseFile::AdditionCounts counts = m_base->importQuestions(m_imported);
        ASSERT_EQ(counts.added, 10);
    }
    std::unique_ptr<QuestionBase> another() const { return questionBaseNamed(m_name); }

    std::unique_ptr<ScratchFolder> m_folder;
    std::unique_ptr<ScratchDatabase> m_database;
    std::string m_name;
    std::unique_ptr<QuestionBase> m_base;
    const std::vector<Line> m_imported = questions(10);
};

std::string kindName(const testing::TestParamInfo<Kind> &info)
{
    return info.param == Kind::File ? "file" : "server";
}

TEST_P(BaseOfKind, ADrawTakesDistinctQuestionsOutForEveryoneAndRecordsThem)
{
    EXPECT_EQ(m_base->onServer(), GetParam() == Kind::Server);
    const DrawnQuestions drawn = m_base->draw(4);
    ASSERT_EQ(drawn.questions.size(), 4u);
    EXPECT_FALSE(drawn.eventId.empty());
    const std::set<Line> distinct(drawn.questions.begin(), drawn.questions.end());
    EXPECT_EQ(distinct.size(), 4u);
    for (const Line &question : drawn.questions)
        EXPECT_NE(std::find(m_imported.begin(), m_imported.end(), question), m_imported.end());
    EXPECT_EQ(m_base->count(), 6);
    EXPECT_EQ(another()->count(), 6) << "another host sees them gone";

    const std::vector<ListedHistoryEvent> history = another()->history();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].event.kind, HistoryKind::Import);
    EXPECT_EQ(history[0].event.questions, m_imported);
    EXPECT_EQ(history[1].event.kind, HistoryKind::Draw);
    EXPECT_EQ(history[1].handle, drawn.eventId);
    EXPECT_EQ(history[1].event.questions, drawn.questions);

    // Another host's draw never gets one of them.
    const DrawnQuestions rest = another()->draw(10);
    EXPECT_EQ(rest.questions.size(), 6u) << "fewer left than wanted: what is left";
    for (const Line &question : rest.questions)
        EXPECT_EQ(distinct.count(question), 0u) << "drawn twice: " << question;
    EXPECT_EQ(m_base->count(), 0);
}

TEST_P(BaseOfKind, ADrawFromAnEmptyBaseTakesAndRecordsNothing)
{
    m_base->draw(10);
    const std::size_t events = m_base->history().size();
    const DrawnQuestions none = m_base->draw(3);
    EXPECT_TRUE(none.questions.empty());
    EXPECT_TRUE(none.eventId.empty());
    EXPECT_EQ(m_base->history().size(), events);
}

TEST_P(BaseOfKind, AReturnPutsBackWhatItsDrawStillHoldsAndOnlyOnce)
{
    const DrawnQuestions first = m_base->draw(3);
    const ReturnedDraw returned = another()->returnDraw(first.eventId);
    EXPECT_EQ(std::multiset<Line>(returned.returned.begin(), returned.returned.end()),
              std::multiset<Line>(first.questions.begin(), first.questions.end()));
    EXPECT_EQ(returned.drawnAgain, 0);
    EXPECT_EQ(m_base->count(), 10);
    const std::vector<ListedHistoryEvent> history = m_base->history();
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[2].event.kind, HistoryKind::Return);

    const ReturnedDraw again = m_base->returnDraw(first.eventId);
    EXPECT_TRUE(again.returned.empty()) << "put back twice";
    EXPECT_EQ(again.returnedAlready, 3);
    EXPECT_EQ(m_base->count(), 10);
}

TEST_P(BaseOfKind, AReturnLeavesWhatALaterDrawHoldsAndSaysWhen)
{
    const DrawnQuestions first = m_base->draw(10);
    m_base->returnDraw(first.eventId);
    const DrawnQuestions second = m_base->draw(10);
    const ReturnedDraw late = m_base->returnDraw(first.eventId);
    EXPECT_TRUE(late.returned.empty());
    EXPECT_EQ(late.drawnAgain + late.returnedAlready, 10);
    EXPECT_EQ(m_base->count(), 0) << "the later draw's questions stayed with it";
    // The later draw still gives its own back.
    EXPECT_EQ(m_base->returnDraw(second.eventId).returned.size(), 10u);
    EXPECT_EQ(m_base->count(), 10);
}

// A draw given back and taken again (a window's redo): what is left of the named questions is
// taken, in the order named, as a draw of its own; what another host took meanwhile is not.
TEST_P(BaseOfKind, ADrawAgainTakesWhatIsLeftOfTheNamedInTheirOrder)
{
    const DrawnQuestions first = m_base->draw(4);
    m_base->returnDraw(first.eventId);
    // Another host takes everything but three of them.
    const std::vector<Line> mine = {first.questions[2], first.questions[0], first.questions[3]};
    const DrawnQuestions others = another()->drawAgain({first.questions[1]});
    ASSERT_EQ(others.questions, std::vector<Line>{first.questions[1]});
    std::vector<Line> named = mine;
    named.insert(named.begin() + 1, first.questions[1]);

    const DrawnQuestions again = m_base->drawAgain(named);
    EXPECT_EQ(again.questions, mine);
    EXPECT_FALSE(again.eventId.empty());
    EXPECT_NE(again.eventId, first.eventId);
    EXPECT_EQ(m_base->count(), 6);
    const std::vector<ListedHistoryEvent> history = m_base->history();
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history.back().handle, again.eventId);
    EXPECT_EQ(history.back().event.kind, HistoryKind::Draw);
    EXPECT_EQ(std::multiset<Line>(history.back().event.questions.begin(),
                                  history.back().event.questions.end()),
              std::multiset<Line>(mine.begin(), mine.end()));

    // Nothing of them left: nothing taken, nothing recorded.
    const DrawnQuestions none = m_base->drawAgain(named);
    EXPECT_TRUE(none.questions.empty());
    EXPECT_TRUE(none.eventId.empty());
    EXPECT_EQ(m_base->history().size(), history.size());
}

TEST_P(BaseOfKind, AReturnOfWhatIsNoDrawIsRefusedAndChangesNothing)
{
    const std::string importHandle = m_base->history().front().handle;
    for (const std::string &handle : {importHandle, std::string("no such"), std::string("99999")}) {
        EXPECT_THROW(m_base->returnDraw(handle), EReturnRefused) << handle;
        EXPECT_EQ(m_base->count(), 10) << handle;
        EXPECT_EQ(m_base->history().size(), 1u) << handle;
    }
}

TEST_P(BaseOfKind, AnImportCountsAndJudgesAsAFileDoes)
{
    const DrawnQuestions drawn = m_base->draw(1);
    Line inBase;
    for (const Line &question : m_imported)
        if (question != drawn.questions.front())
            inBase = question;
    const std::vector<Line> lines = {"new one", inBase, drawn.questions.front(), "new one"};
    using Addition = BaseFile::Addition;
    // Judged, then made, by one host's handle.
    const std::unique_ptr<QuestionBase> importer = another();
    EXPECT_EQ(importer->judgeImport(lines),
              (std::vector<Addition>{Addition::Added, Addition::InBase, Addition::Asked,
                                     Addition::Repeated}));
    EXPECT_EQ(m_base->count(), 9) << "judging changed the base";
    const BaseFile::AdditionCounts counts = importer->importQuestions(lines);
    EXPECT_EQ(counts.added, 1);
    EXPECT_EQ(counts.inBase, 2);
    EXPECT_EQ(counts.asked, 1);
    EXPECT_EQ(m_base->count(), 10);
}

TEST_P(BaseOfKind, ACopyOntoABaseThatIsNotEmptyIsRefusedAndWritesNothing)
{
    BaseContents contents;
    contents.questions = {"other"};
    EXPECT_THROW(m_base->copyIn(contents), EBaseNotEmpty);
    EXPECT_EQ(m_base->count(), 10);
    EXPECT_EQ(m_base->history().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Bases, BaseOfKind, testing::Values(Kind::File, Kind::Server), kindName);

// A draw whose commit's answer was lost: the next connection learns it went through, and its
// questions, once; meanwhile no second draw is sent.
TEST(ServerQuestionBase, ADrawWhoseOutcomeWasLostIsLearnedOnANewConnection)
{
    ScratchDatabase database;
    ServerQuestionBase base(database.conninfo());
    base.importQuestions(questions(10));
    PgConnection admin = database.administrator();
    setServerStepWatcherForTesting(loseTheConnectionOnceTheDrawIsCommitted(admin));
    try {
        base.draw(4);
        ADD_FAILURE() << "the lost commit was not said";
    } catch (const EServerFailure &failure) {
        EXPECT_EQ(failure.kind(), EServerFailure::Kind::OutcomeUnknown) << failure.what();
    }
    setServerStepWatcherForTesting({});
    try {
        base.draw(1);
        ADD_FAILURE() << "a second draw went before the first was settled";
    } catch (const EServerFailure &failure) {
        EXPECT_EQ(failure.kind(), EServerFailure::Kind::OutcomeUnknown) << failure.what();
    }
    const std::optional<DrawnQuestions> settled = base.settleLostDraw();
    ASSERT_TRUE(settled);
    ASSERT_EQ(settled->questions.size(), 4u);
    const std::vector<ListedHistoryEvent> history = base.history();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[1].handle, settled->eventId);
    EXPECT_EQ(history[1].event.questions, settled->questions);
    EXPECT_FALSE(base.settleLostDraw()) << "learned twice";
    EXPECT_EQ(base.count(), 6);
    EXPECT_EQ(base.draw(1).questions.size(), 1u);
}

struct NamedBase
{
    const char *name;
    std::string given;
    bool onServer;
    std::string shown;
};

std::ostream &operator<<(std::ostream &out, const NamedBase &row)
{
    return out << row.name;
}

const NamedBase namedBases[] = {
    {"uri", "postgresql://host_north@quiz.example.org/league", true,
     "host_north@quiz.example.org/league"},
    {"short_uri_with_a_password", "postgres://host_north:secret@quiz.example.org:5433/league", true,
     "host_north@quiz.example.org/league"},
    {"service", "service=league", true, ""},
    {"keywords", "host=/tmp/cluster dbname=league user=host_north", true, ""},
    {"a_file", "quorbase.txt", false, "quorbase.txt"},
    {"a_file_with_an_equals_sign", "a=b.txt", false, "a=b.txt"},
    {"a_folder_named_like_a_uri", "./postgresql://x", false, "./postgresql://x"},
};

class BaseNamed : public testing::TestWithParam<NamedBase>
{
};

TEST_P(BaseNamed, PicksItsKindAndIsShownWithoutAPassword)
{
    const NamedBase &row = GetParam();
    EXPECT_EQ(namesServerBase(row.given), row.onServer);
    const std::unique_ptr<QuestionBase> base = questionBaseNamed(row.given);
    EXPECT_EQ(base->onServer(), row.onServer);
    EXPECT_EQ(base->name().find("secret"), std::string::npos) << base->name();
    EXPECT_EQ(shownBaseName(row.given), base->name());
    if (!row.shown.empty()) {
        EXPECT_EQ(base->name(), row.shown);
    }
}

INSTANTIATE_TEST_SUITE_P(Bases, BaseNamed, testing::ValuesIn(namedBases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
