// SPDX-License-Identifier: GPL-3.0-or-later
// A connection ended at each step of a transaction: by the server (pg_terminate_backend, as an
// administrator or a crash ends it) before the commit, and after the commit with its answer
// lost, as a network that goes away loses it. Before the commit nothing was made; after it, the
// change was made and the next connection learns so: a draw's outcome by its id, a return and
// an import from the history. Either way the base stays whole.

#include "server/serverfailure.h"
#include "server/serversteps.h"
#include "servertest.h"

#include <chrono>
#include <fstream>
#include <thread>

namespace {

using namespace servertest;

enum class Operation { Draw, Return, Import };
enum class Ending {
    ServerEndsIt,            // pg_terminate_backend at the step
    ThisSideLosesIt,         // the client's side goes, the server's lives on until it notices
    ServerEndsItAfterCommit, // the commit done, then the connection ended before its answer
};

struct LostCase
{
    const char *name;
    Operation operation;
    ServerStep step;
    Ending ending;
};

std::ostream &operator<<(std::ostream &out, const LostCase &row)
{
    return out << row.name;
}

const LostCase lostCases[] = {
    {"draw_ended_after_begin", Operation::Draw, ServerStep::Begun, Ending::ServerEndsIt},
    {"draw_ended_after_its_statement", Operation::Draw, ServerStep::Changed, Ending::ServerEndsIt},
    {"draw_lost_here_after_its_statement", Operation::Draw, ServerStep::Changed,
     Ending::ThisSideLosesIt},
    {"draw_ended_after_its_commit", Operation::Draw, ServerStep::CommitSent,
     Ending::ServerEndsItAfterCommit},
    {"return_ended_after_begin", Operation::Return, ServerStep::Begun, Ending::ServerEndsIt},
    {"return_ended_after_its_statement", Operation::Return, ServerStep::Changed,
     Ending::ServerEndsIt},
    {"return_ended_after_its_commit", Operation::Return, ServerStep::CommitSent,
     Ending::ServerEndsItAfterCommit},
    {"import_ended_after_begin", Operation::Import, ServerStep::Begun, Ending::ServerEndsIt},
    {"import_ended_after_its_statement", Operation::Import, ServerStep::Changed,
     Ending::ServerEndsIt},
    {"import_ended_after_its_commit", Operation::Import, ServerStep::CommitSent,
     Ending::ServerEndsItAfterCommit},
};

// Whether the process has ended (a zombie or reaped): its sockets are closed then.
bool processEnded(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("State:"))
            return line.find('Z') != std::string::npos;
    return true;
}

// Waits until the server process `pid` is in `state` (`gone`: ended, its sockets closed).
void waitForServerProcess(PgConnection &admin, int pid, const std::string &state)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        const PgResult rows = admin.exec(
            "SELECT coalesce(state, '') FROM pg_stat_activity WHERE pid = $1", {pgInt4(pid)});
        if (state == "gone" ? rows.rows() == 0 && processEnded(pid)
                            : rows.rows() == 1 && rows.bytes(0, 0) == state)
            return;
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "server process " << pid << " never became " << state;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

class LostConnection : public testing::TestWithParam<LostCase>
{
protected:
    void TearDown() override
    {
        setServerStepWatcherForTesting({});
        expectWhole(m_database, m_imported);
    }

    ScratchDatabase m_database;
    std::vector<Line> m_imported = questions(30);
};

TEST_P(LostConnection, LeavesTheChangeMadeOnlyWhereCommittedAndTheNextConnectionKnows)
{
    const LostCase &row = GetParam();
    ServerBase base;
    base.open(m_database.conninfo());
    base.importQuestions(m_imported);
    const ServerChange earlierDraw = base.draw(6, newClientDrawId());
    const std::size_t eventsBefore = base.history().size();
    const std::int64_t countBefore = base.count();

    PgConnection admin = m_database.administrator();
    int stepsSeen = 0;
    setServerStepWatcherForTesting([&](ServerStep step, int pid) {
        if (step != row.step)
            return ServerStepAnswer::Proceed;
        ++stepsSeen;
        switch (row.ending) {
        case Ending::ServerEndsIt:
            admin.exec("SELECT pg_terminate_backend($1)", {pgInt4(pid)});
            waitForServerProcess(admin, pid, "gone");
            return ServerStepAnswer::Proceed;
        case Ending::ThisSideLosesIt:
            return ServerStepAnswer::LoseConnection;
        case Ending::ServerEndsItAfterCommit:
            waitForServerProcess(admin, pid, "idle");
            admin.exec("SELECT pg_terminate_backend($1)", {pgInt4(pid)});
            return ServerStepAnswer::LoseConnection;
        }
        return ServerStepAnswer::Proceed;
    });

    const bool committed = row.ending == Ending::ServerEndsItAfterCommit;
    const ClientDrawId id = newClientDrawId();
    const std::vector<Line> more = questions(3, "more");
    try {
        switch (row.operation) {
        case Operation::Draw:
            base.draw(4, id);
            break;
        case Operation::Return:
            base.returnDraw(earlierDraw.eventId);
            break;
        case Operation::Import:
            base.importQuestions(more);
            break;
        }
        FAIL() << "the operation went through unharmed";
    } catch (const EServerFailure &failure) {
        EXPECT_EQ(failure.kind(),
                  committed ? EServerFailure::Kind::OutcomeUnknown : EServerFailure::Kind::NotMade)
            << failure.what();
        EXPECT_FALSE(failure.reason().empty());
    }
    setServerStepWatcherForTesting({});
    EXPECT_EQ(stepsSeen, 1);
    if (committed && row.operation == Operation::Import)
        m_imported.insert(m_imported.end(), more.begin(), more.end());

    // The same object connects again; a new one sees the same.
    for (int look = 0; look < 2; ++look) {
        ServerBase fresh;
        fresh.open(m_database.conninfo());
        ServerBase &next = look == 0 ? base : fresh;
        const std::vector<ServerEvent> history = next.history();
        EXPECT_EQ(history.size(), eventsBefore + (committed ? 1 : 0));
        const std::optional<ServerChange> outcome = next.outcomeOf(id);
        switch (row.operation) {
        case Operation::Draw:
            ASSERT_EQ(bool(outcome), committed);
            if (committed) {
                EXPECT_EQ(outcome->eventId, history.back().id);
                EXPECT_EQ(outcome->questions, history.back().event.questions);
                EXPECT_EQ(outcome->questions.size(), 4u);
            }
            EXPECT_EQ(next.count(), countBefore - (committed ? 4 : 0));
            break;
        case Operation::Return:
            EXPECT_EQ(next.count(), countBefore + (committed ? 6 : 0));
            if (committed) {
                EXPECT_EQ(history.back().returnsDraw, earlierDraw.eventId);
            }
            break;
        case Operation::Import:
            EXPECT_EQ(next.count(), countBefore + (committed ? 3 : 0));
            break;
        }
    }
    // No lock is left behind: a draw of all that is left takes all of it.
    const std::int64_t left = base.count();
    EXPECT_EQ(std::int64_t(base.draw(int(left), newClientDrawId()).questions.size()), left);
    if (row.operation == Operation::Return && !committed) {
        EXPECT_EQ(base.returnDraw(earlierDraw.eventId).questions.size(), 6u);
    }
}

INSTANTIATE_TEST_SUITE_P(Server, LostConnection, testing::ValuesIn(lostCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
