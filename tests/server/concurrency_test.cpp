// SPDX-License-Identifier: GPL-3.0-or-later
// Eight processes drawing from one server base at once, many rounds, and the server stopped
// and started again under drawing processes (on a cluster of the test's own, so that the other
// tests' server stays up). Afterwards no question was given twice, none was lost, every draw
// the history holds was learned by the process that made it, and every failed draw said why.

#include "server/serverfailure.h"
#include "servertest.h"
#include "support/hexlines.h"
#include "support/runprogram.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace servertest;

struct LoggedDraw
{
    std::string id;
    int wanted = 0;
    std::int64_t eventId = 0;
    std::vector<Line> questions;
};

struct DrawerLog
{
    std::vector<LoggedDraw> made;      // drawn, or learned from the outcome after a lost connection
    std::vector<std::string> failures; // "KIND REASON" of each draw not made
    int unknown = 0;                   // draws whose connection was lost after the commit
    int unresolved = 0;                // of those, never asked about again
    int returned = 0;                  // draws returned at once
};

DrawerLog readDrawerLog(const std::string &path)
{
    DrawerLog log;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::set<std::string> pending;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind, number, id;
        words >> kind >> number >> id;
        if (kind == "drew" || kind == "outcome") {
            LoggedDraw draw;
            draw.id = id;
            if (kind == "drew")
                words >> draw.wanted;
            words >> draw.eventId;
            std::string hex;
            while (words >> hex)
                draw.questions.push_back(lineFromHex(hex));
            if (kind == "outcome")
                pending.erase(id);
            if (draw.eventId != 0)
                log.made.push_back(draw);
        } else if (kind == "failed") {
            std::string rest;
            std::getline(words, rest);
            log.failures.push_back(rest);
        } else if (kind == "returned") {
            ++log.returned;
        } else if (kind == "unknown") {
            ++log.unknown;
            pending.insert(id);
        } else {
            ADD_FAILURE() << path << ": a line of no known kind: " << line;
        }
    }
    log.unresolved = int(pending.size());
    return log;
}

// Runs `drawers` processes of DRAWS draws each on the base and reads their logs; `meanwhile`
// runs on this thread once every drawer has made a draw, and the drawers go on drawing until it
// has ended, so that it always meets them at work.
std::vector<DrawerLog> runDrawers(const std::string &conninfo, int drawers, int draws,
                                  int maxPauseMs, const std::function<void()> &meanwhile = {},
                                  bool giveBack = false)
{
    ScratchFolder logs("server drawers");
    const std::string meanwhileEnded = logs.file("meanwhile ended");
    std::vector<std::thread> threads;
    std::vector<ProgramRun> runs(static_cast<std::size_t>(drawers));
    for (int i = 0; i < drawers; ++i)
        threads.emplace_back([&, i] {
            std::vector<std::string> arguments{conninfo, logs.file("log" + std::to_string(i)),
                                               std::to_string(draws), std::to_string(1000 + i),
                                               std::to_string(maxPauseMs)};
            if (giveBack)
                arguments.push_back("return");
            if (meanwhile)
                arguments.push_back("until=" + meanwhileEnded);
            runs[std::size_t(i)] = runProgram(QUIZGEN_SERVER_DRAWER, arguments);
        });
    if (meanwhile) {
        const auto everyDrawerDrew = [&] {
            for (int i = 0; i < drawers; ++i) {
                std::ifstream log(logs.file("log" + std::to_string(i)));
                std::string first;
                if (!(log >> first) || first != "drew")
                    return false;
            }
            return true;
        };
        const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!everyDrawerDrew() && std::chrono::steady_clock::now() < giveUpAt)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        meanwhile();
        std::ofstream{meanwhileEnded};
    }
    for (std::thread &thread : threads)
        thread.join();
    std::vector<DrawerLog> result;
    for (int i = 0; i < drawers; ++i) {
        EXPECT_EQ(runs[std::size_t(i)].exitCode, 0)
            << "drawer " << i << ": " << runs[std::size_t(i)].err;
        result.push_back(readDrawerLog(logs.file("log" + std::to_string(i))));
    }
    return result;
}

// Every question drawn once at most, and exactly the history's draws were learned by their
// drawers.
std::vector<Line> expectDrawnOnce(const std::vector<DrawerLog> &logs, ServerBase &base)
{
    std::map<Line, int> times;
    std::map<std::int64_t, std::vector<Line>> learned;
    for (const DrawerLog &log : logs)
        for (const LoggedDraw &draw : log.made) {
            EXPECT_TRUE(learned.emplace(draw.eventId, draw.questions).second)
                << "two draws learned one event";
            for (const Line &question : draw.questions)
                ++times[question];
        }
    std::vector<Line> drawn;
    for (const auto &[question, count] : times) {
        EXPECT_EQ(count, 1) << "given " << count << " times: " << question;
        drawn.push_back(question);
    }
    std::map<std::int64_t, std::vector<Line>> recorded;
    for (const ServerEvent &event : base.history())
        if (event.event.kind == HistoryKind::Draw)
            recorded.emplace(event.id, event.event.questions);
    EXPECT_EQ(learned, recorded) << "the history's draws are not those the drawers learned";
    return drawn;
}

TEST(EightDrawers, NeverGetTheSameQuestionAndNeverComeShort)
{
    ScratchDatabase database;
    const std::vector<Line> imported = questions(3000);
    ServerBase base;
    base.open(database.conninfo());
    base.importQuestions(imported);

    const std::vector<DrawerLog> logs = runDrawers(database.conninfo(), 8, 40, 3);
    int draws = 0;
    for (const DrawerLog &log : logs) {
        EXPECT_TRUE(log.failures.empty()) << log.failures.front();
        for (const LoggedDraw &draw : log.made) {
            // Rows another drawer holds are skipped, never waited for: a draw is never short
            // while plenty are left.
            EXPECT_EQ(int(draw.questions.size()), draw.wanted);
            ++draws;
        }
    }
    EXPECT_EQ(draws, 8 * 40);
    expectDrawnOnce(logs, base);
    expectWhole(database, imported);
}

TEST(EightDrawers, DrawingAndReturningAtOnceFromASmallBaseNeverComeShort)
{
    // At most 40 questions are out at a time, so at least 60 are always left: every draw gets
    // what it asks for, whoever holds which rows, at once, without waiting for another.
    ScratchDatabase database;
    const std::vector<Line> imported = questions(100);
    ServerBase base;
    base.open(database.conninfo());
    base.importQuestions(imported);

    const std::vector<DrawerLog> logs = runDrawers(database.conninfo(), 8, 60, 0, {}, true);
    int draws = 0;
    for (const DrawerLog &log : logs) {
        EXPECT_TRUE(log.failures.empty()) << log.failures.front();
        EXPECT_EQ(log.returned, int(log.made.size()));
        for (const LoggedDraw &draw : log.made) {
            EXPECT_EQ(int(draw.questions.size()), draw.wanted) << "a draw came short";
            EXPECT_EQ(std::set<Line>(draw.questions.begin(), draw.questions.end()).size(),
                      draw.questions.size());
            ++draws;
        }
    }
    EXPECT_EQ(draws, 8 * 60);
    EXPECT_EQ(base.count(), 100);
    expectWhole(database, imported);
}

TEST(EightDrawers, EmptyTheBaseEachQuestionOnce)
{
    ScratchDatabase database;
    const std::vector<Line> imported = questions(400);
    ServerBase base;
    base.open(database.conninfo());
    base.importQuestions(imported);

    const std::vector<DrawerLog> logs = runDrawers(database.conninfo(), 8, 40, 1);
    std::vector<Line> drawn = expectDrawnOnce(logs, base);
    std::vector<Line> expected = imported;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(drawn, expected) << "every question drawn";
    EXPECT_EQ(base.count(), 0);
    expectWhole(database, imported);
}

// A cluster of the test's own, stopped and removed with the test however it ends.
class OwnCluster
{
public:
    OwnCluster() : m_folder("/tmp/quizgen-pg-own-" + std::to_string(::getpid()))
    {
        const ProgramRun started = runProgram(clusterScript(), {"start", m_folder});
        EXPECT_EQ(started.exitCode, 0) << started.err;
    }
    ~OwnCluster() { runProgram(clusterScript(), {"stop", m_folder}); }
    OwnCluster(const OwnCluster &) = delete;
    OwnCluster &operator=(const OwnCluster &) = delete;

    const std::string &folder() const { return m_folder; }
    void halt() const { EXPECT_EQ(runProgram(clusterScript(), {"halt", m_folder}).exitCode, 0); }
    void resume() const
    {
        EXPECT_EQ(runProgram(clusterScript(), {"resume", m_folder}).exitCode, 0);
    }

private:
    std::string m_folder;
};

TEST(ServerStopped, UnderDrawersGivesNothingTwiceLosesNothingAndEachFailureSaysWhy)
{
    OwnCluster cluster;
    ScratchDatabase database(cluster.folder());
    const std::vector<Line> imported = questions(3000);
    ServerBase base;
    base.open(database.conninfo());
    base.importQuestions(imported);

    const std::vector<DrawerLog> logs = runDrawers(database.conninfo(), 8, 60, 20, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        cluster.halt();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        cluster.resume();
    });
    int failures = 0;
    int unknown = 0;
    for (const DrawerLog &log : logs) {
        EXPECT_EQ(log.unresolved, 0) << "a draw's outcome was never learned";
        unknown += log.unknown;
        for (const std::string &failure : log.failures) {
            ++failures;
            std::istringstream words(failure);
            std::string kind, reason;
            words >> kind;
            std::getline(words, reason);
            EXPECT_TRUE(kind == "unreachable" || kind == "not-made") << failure;
            EXPECT_GT(reason.size(), 5u) << "a failure without its reason: " << failure;
        }
    }
    EXPECT_GT(failures, 0) << "no draw met the stopped server";
    std::cout << failures << " draws failed and " << unknown
              << " lost their connection after the commit while the server was down\n";
    base.open(database.conninfo());
    expectDrawnOnce(logs, base);
    expectWhole(database, imported);
}

} // namespace
