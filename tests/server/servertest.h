// SPDX-License-Identifier: GPL-3.0-or-later
// What the server base's tests share: the private cluster CTest started for them (never any
// other server), a fresh database per test, an administrator's connection to look behind the
// base's back, and the check every test ends with: the questions left and the questions asked
// are together exactly those imported, and none is both.
#pragma once

#include "server/pgconnection.h"
#include "server/serverbase.h"
#include "server/serversteps.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <netinet/in.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace servertest {

// The folder of the private cluster's socket, as CTest's fixture started it. A test run without
// one fails: a server test that passes without a server proves nothing.
inline std::string clusterFolder()
{
    const char *folder = std::getenv("QUIZGEN_TEST_CLUSTER");
    if (folder == nullptr || *folder == '\0') {
        ADD_FAILURE() << "QUIZGEN_TEST_CLUSTER is not set: run the server tests through ctest, "
                         "whose fixture starts a private cluster (tools/pg-test-cluster.sh)";
        return "/nonexistent";
    }
    if (!std::filesystem::exists(std::string(folder) + "/quizgen-test-cluster"))
        ADD_FAILURE() << folder << " is no cluster started by tools/pg-test-cluster.sh";
    return folder;
}

// A keyword=value connection string to a database of the private cluster.
inline std::string conninfoFor(const std::string &database,
                               const std::string &user = "quizgen_test",
                               const std::string &folder = clusterFolder())
{
    return "host=" + folder + " port=5432 dbname=" + database + " user=" + user;
}

inline PgConnection administrator(const std::string &database = "postgres",
                                  const std::string &folder = clusterFolder())
{
    return PgConnection::connect(conninfoFor(database, "quizgen_test", folder));
}

// A name of this process's own, for a database or a role.
inline std::string uniqueName(const std::string &stem)
{
    static std::atomic<int> next{0};
    return stem + "_" + std::to_string(::getpid()) + "_" + std::to_string(next++);
}

// A database made for one test and dropped after it, with whatever connections it still has.
class ScratchDatabase
{
public:
    explicit ScratchDatabase(const std::string &folder = clusterFolder())
        : m_folder(folder), m_name(uniqueName("quizgen_test"))
    {
        servertest::administrator("postgres", m_folder).exec("CREATE DATABASE " + m_name);
    }
    ~ScratchDatabase()
    {
        try {
            servertest::administrator("postgres", m_folder)
                .exec("DROP DATABASE " + m_name + " WITH (FORCE)");
        } catch (const std::exception &) {
            // a server stopped by the test itself goes with its cluster
        }
    }
    ScratchDatabase(const ScratchDatabase &) = delete;
    ScratchDatabase &operator=(const ScratchDatabase &) = delete;

    const std::string &name() const { return m_name; }
    std::string conninfo(const std::string &user = "quizgen_test") const
    {
        return conninfoFor(m_name, user, m_folder);
    }
    PgConnection administrator() const { return servertest::administrator(m_name, m_folder); }

private:
    std::string m_folder;
    std::string m_name;
};

// A login role of the private cluster, dropped with the test.
class ScratchRole
{
public:
    ScratchRole(const std::string &stem, bool host) : m_name(uniqueName(stem))
    {
        PgConnection admin = servertest::administrator();
        admin.exec("CREATE ROLE " + m_name + " LOGIN");
        if (host)
            admin.exec("GRANT quizgen_host TO " + m_name);
    }
    ~ScratchRole()
    {
        try {
            servertest::administrator().exec("DROP ROLE " + m_name);
        } catch (const std::exception &) {
        }
    }
    const std::string &name() const { return m_name; }

private:
    std::string m_name;
};

// Questions in the stored form's bytes, as many as asked, each unique; Windows-1251 letters
// among them, so that bytes above 0x7f make the round trip too.
inline std::vector<Line> questions(int count, const std::string &stem = "q")
{
    std::vector<Line> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(stem + "\xc2\xee\xef\xf0\xee\xf1 " + std::to_string(i) +
                        " [\xee\xf2\xe2\xe5\xf2]");
    return lines;
}

// The questions the history holds as asked: drawn more often than returned.
inline std::set<Line> askedIn(const std::vector<ServerEvent> &history)
{
    std::map<Line, int> net;
    for (const ServerEvent &event : history)
        for (const Line &question : event.event.questions)
            if (event.event.kind != HistoryKind::Import)
                net[question] += event.event.kind == HistoryKind::Draw ? 1 : -1;
    std::set<Line> asked;
    for (const auto &[question, times] : net) {
        EXPECT_GE(times, 0) << "returned more often than drawn: " << question;
        EXPECT_LE(times, 1) << "drawn twice without a return between: " << question;
        if (times > 0)
            asked.insert(question);
    }
    return asked;
}

// The base's promise after anything a test did: the questions left and those the history
// holds as asked are exactly `imported`, none both and none twice; the count and the asked
// table say the same as the rows.
inline void expectWhole(const ScratchDatabase &database, const std::vector<Line> &imported)
{
    PgConnection admin = database.administrator();
    std::multiset<Line> left;
    const PgResult rows = admin.exec("SELECT body FROM quizgen.questions WHERE in_base");
    for (int row = 0; row < rows.rows(); ++row)
        left.emplace(rows.bytes(row, 0));
    ServerBase base;
    base.open(database.conninfo());
    const std::set<Line> asked = askedIn(base.history());
    std::multiset<Line> together(left.begin(), left.end());
    for (const Line &question : asked) {
        EXPECT_EQ(left.count(question), 0u) << "left and asked: " << question;
        together.insert(question);
    }
    EXPECT_EQ(together, std::multiset<Line>(imported.begin(), imported.end()))
        << "the questions left and asked are not those imported";
    EXPECT_EQ(base.count(), std::int64_t(left.size())) << "the count is not the questions left";
    const PgResult askedRows =
        admin.exec("SELECT count(*)::bigint, coalesce(sum(times), 0)::bigint "
                   "FROM quizgen.questions WHERE times > 0");
    EXPECT_EQ(askedRows.int8(0, 0), std::int64_t(asked.size()));
    EXPECT_EQ(askedRows.int8(0, 1), std::int64_t(asked.size()));
}

// A loopback port nobody listens on: a host that is down.
inline int closedPort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr *>(&address), length);
    ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

// The program that halts and resumes the private cluster's server, as an administrator does.
inline std::string clusterScript()
{
    return QUIZGEN_PG_CLUSTER_SCRIPT;
}

// A watcher for setServerStepWatcherForTesting that lets the first draw's commit through and then
// loses this side's connection before its answer is read: the draw is made, and its maker does not
// know. `admin` sees the draw arrive.
inline ServerStepWatcher loseTheConnectionOnceTheDrawIsCommitted(PgConnection &admin)
{
    return [&admin](ServerStep step, int) {
        if (step != ServerStep::CommitSent)
            return ServerStepAnswer::Proceed;
        for (int i = 0; i < 500; ++i) {
            if (admin.exec("SELECT count(*)::int FROM quizgen.events WHERE kind = 'draw'")
                    .int4(0, 0) == 1)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return ServerStepAnswer::LoseConnection;
    };
}

} // namespace servertest
