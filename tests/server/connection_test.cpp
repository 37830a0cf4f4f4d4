// SPDX-License-Identifier: GPL-3.0-or-later
// Every form of connection libpq knows reaches the base as libpq defines it: URIs of both
// schemes, keyword strings, several hosts of which the first is down, target_session_attrs,
// service=NAME from a service file, sslmode, connect_timeout; passwords from PGPASSWORD, a
// password file or the string itself, and never shown. A user may give up waiting for a server
// that does not answer, or for a statement that waits for another's lock.

#include "bases/basename.h"
#include "server/serverfailure.h"
#include "servertest.h"
#include "support/scratchfolder.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

using namespace servertest;

// "/tmp/x" as a URI's host: %-encoded.
std::string uriHost(const std::string &folder)
{
    std::string encoded;
    for (const char c : folder)
        encoded += c == '/' ? std::string("%2F") : std::string(1, c);
    return encoded;
}

// A TCP port on the loopback that takes connections and never answers: a server that hangs.
class SilentListener
{
public:
    SilentListener()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::listen(m_socket, 8) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            ADD_FAILURE() << "no listening socket";
        m_port = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(m_socket); }
    int port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

struct NamedConninfo
{
    const char *name;
    const char *conninfo;
    const char *displayName;
};

std::ostream &operator<<(std::ostream &out, const NamedConninfo &row)
{
    return out << row.name;
}

const NamedConninfo displayNames[] = {
    {"uri_with_a_password", "postgresql://alice:s3cret@quiz.example.org:5433/league",
     "alice@quiz.example.org/league"},
    {"uri_with_the_password_in_its_query",
     "postgres://quiz.example.org/league?user=bob&password=s3cret", "bob@quiz.example.org/league"},
    {"several_hosts", "postgresql://alice:s3cret@h1,h2:5433/league?target_session_attrs=read-write",
     "alice@h1,h2/league"},
    {"keywords", "host=quiz.example.org user=carol password=s3cret dbname=league",
     "carol@quiz.example.org/league"},
};

class DisplayName : public testing::TestWithParam<NamedConninfo>
{
};

TEST_P(DisplayName, NamesUserHostAndDatabaseNeverThePassword)
{
    const std::string name = displayNameOf(GetParam().conninfo);
    EXPECT_EQ(name, GetParam().displayName);
    EXPECT_EQ(name.find("s3cret"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Server, DisplayName, testing::ValuesIn(displayNames),
                         [](const auto &info) { return std::string(info.param.name); });

class ConnectionForms : public testing::Test
{
protected:
    void SetUp() override
    {
        ServerBase owner;
        owner.open(m_database.conninfo());
        owner.importQuestions(questions(5));
    }
    // Opens and counts: the connection reached this test's base.
    void expectReached(const std::string &conninfo)
    {
        ServerBase base;
        try {
            base.open(conninfo);
            EXPECT_EQ(base.count(), 5) << conninfo;
            EXPECT_EQ(base.name(), "quizgen_test@" + clusterFolder() + "/" + m_database.name());
        } catch (const std::exception &failure) {
            ADD_FAILURE() << conninfo << ": " << failure.what();
        }
    }
    void expectUnreachable(const std::string &conninfo, const std::string &reasonHolds)
    {
        ServerBase base;
        try {
            base.open(conninfo);
            ADD_FAILURE() << "reached " << conninfo;
        } catch (const EServerFailure &failure) {
            EXPECT_EQ(failure.kind(), EServerFailure::Kind::Unreachable) << failure.what();
            EXPECT_NE(failure.reason().find(reasonHolds), std::string::npos) << failure.what();
        }
    }
    std::string socketUri(const std::string &scheme = "postgresql") const
    {
        return scheme + "://" + uriHost(clusterFolder()) + ":5432/" + m_database.name() +
               "?user=quizgen_test";
    }

    ScratchDatabase m_database;
};

TEST_F(ConnectionForms, UrisOfBothSchemesAndKeywords)
{
    EXPECT_TRUE(namesServerBase(socketUri()));
    EXPECT_TRUE(namesServerBase(socketUri("postgres")));
    EXPECT_FALSE(namesServerBase("quorbase.txt"));
    expectReached(socketUri());
    expectReached(socketUri("postgres"));
    expectReached(m_database.conninfo());
}

TEST_F(ConnectionForms, SeveralHostsWhereTheFirstIsDown)
{
    ScratchFolder noServer("no server");
    // A socket folder without a server, then a TCP port nobody listens on, before the cluster.
    expectReached("postgresql://" + uriHost(noServer.path().string()) + ":5432," +
                  uriHost(clusterFolder()) + ":5432/" + m_database.name() +
                  "?user=quizgen_test&target_session_attrs=read-write");
    expectReached("postgresql://127.0.0.1:" + std::to_string(closedPort()) + "," +
                  uriHost(clusterFolder()) + ":5432/" + m_database.name() +
                  "?user=quizgen_test&target_session_attrs=any");
    expectUnreachable("postgresql://127.0.0.1:" + std::to_string(closedPort()) + "/" +
                          m_database.name() + "?user=quizgen_test",
                      "refused");
}

TEST_F(ConnectionForms, ConnectTimeoutIsKeptForEachHost)
{
    SilentListener hanging;
    const auto started = std::chrono::steady_clock::now();
    expectUnreachable("postgresql://127.0.0.1:" + std::to_string(hanging.port()) + "/" +
                          m_database.name() + "?connect_timeout=2",
                      "timeout");
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, std::chrono::milliseconds(1500));
    EXPECT_LT(waited, std::chrono::seconds(15));
    // The next host is tried once the first has timed out.
    expectReached("postgresql://127.0.0.1:" + std::to_string(hanging.port()) + "," +
                  uriHost(clusterFolder()) + ":5432/" + m_database.name() +
                  "?user=quizgen_test&connect_timeout=2");
}

TEST_F(ConnectionForms, AServiceFromTheServiceFile)
{
    ScratchFolder folder("service file");
    folder.write("pg_service.conf", "[league]\nhost=" + clusterFolder() + "\nport=5432\ndbname=" +
                                        m_database.name() + "\nuser=quizgen_test\n");
    ::setenv("PGSERVICEFILE", folder.file("pg_service.conf").c_str(), 1);
    // Before connecting, the name says which service; once connected, where it led.
    EXPECT_NE(displayNameOf("service=league").find("@service league/"), std::string::npos)
        << displayNameOf("service=league");
    expectReached("service=league");
    expectReached("postgresql://?service=league");
    expectUnreachable("service=nowhere", "nowhere");
    ::unsetenv("PGSERVICEFILE");
}

TEST_F(ConnectionForms, SslmodeReachesLibpqAsItIs)
{
    // libpq uses no SSL on a Unix socket, whatever sslmode asks.
    expectReached(socketUri() + "&sslmode=disable");
    expectReached(socketUri() + "&sslmode=require");
    expectUnreachable(socketUri() + "&sslmode=sometimes", "sslmode");
}

class Passwords : public ConnectionForms
{
protected:
    void SetUp() override
    {
        ConnectionForms::SetUp();
        // The private cluster asks this one role, alone, for its password.
        administrator().exec("DO $$ BEGIN CREATE ROLE quizgen_password LOGIN PASSWORD "
                             "'pw-secret-42'; EXCEPTION WHEN duplicate_object OR "
                             "unique_violation THEN NULL; END $$");
        m_database.administrator().exec("GRANT quizgen_host TO quizgen_password");
    }
    void TearDown() override
    {
        ::unsetenv("PGPASSWORD");
        ::unsetenv("PGPASSFILE");
    }
    std::string conninfo(const std::string &extra = {}) const
    {
        return "postgresql://quizgen_password" + extra + "@" + uriHost(clusterFolder()) + ":5432/" +
               m_database.name();
    }
    void expectReachedAsThePasswordsRole(const std::string &uri)
    {
        ServerBase base;
        try {
            base.open(uri);
            EXPECT_EQ(base.count(), 5);
            EXPECT_EQ(base.name().find("pw-secret"), std::string::npos) << base.name();
        } catch (const std::exception &failure) {
            ADD_FAILURE() << failure.what();
        }
    }
};

TEST_F(Passwords, ComeFromWhereLibpqTakesThemAndAreNeverShown)
{
    ::setenv("PGPASSFILE", "/nonexistent", 1);
    expectUnreachable(conninfo(), "password");
    expectReachedAsThePasswordsRole(conninfo(":pw-secret-42"));

    ::setenv("PGPASSWORD", "pw-secret-42", 1);
    expectReachedAsThePasswordsRole(conninfo());
    ::unsetenv("PGPASSWORD");

    ScratchFolder folder("password file");
    folder.write("pgpass", "*:*:*:quizgen_password:pw-secret-42\n");
    ::chmod(folder.file("pgpass").c_str(), 0600);
    ::setenv("PGPASSFILE", folder.file("pgpass").c_str(), 1);
    expectReachedAsThePasswordsRole(conninfo());

    ::setenv("PGPASSFILE", "/nonexistent", 1);
    ServerBase base;
    try {
        base.open(conninfo(":wrong-pw-77"));
        ADD_FAILURE() << "a wrong password let in";
    } catch (const EServerFailure &failure) {
        EXPECT_EQ(failure.kind(), EServerFailure::Kind::Unreachable);
        EXPECT_EQ(std::string(failure.what()).find("wrong-pw-77"), std::string::npos)
            << failure.what();
        EXPECT_NE(std::string(failure.what()).find("password"), std::string::npos)
            << failure.what();
    }
    EXPECT_EQ(base.name().find("wrong-pw-77"), std::string::npos);
}

TEST_F(ConnectionForms, WaitingForAServerThatDoesNotAnswerCanBeGivenUp)
{
    SilentListener hanging;
    int asked = 0;
    bool started = false;
    LockWait wait;
    wait.started = [&] { started = true; };
    wait.stillWanted = [&] { return ++asked < 5; };
    const auto begun = std::chrono::steady_clock::now();
    ServerBase base;
    EXPECT_THROW(base.open("postgresql://127.0.0.1:" + std::to_string(hanging.port()) +
                               "/x?connect_timeout=60",
                           wait),
                 EBaseWaitGivenUp);
    EXPECT_TRUE(started);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(5));
}

TEST_F(ConnectionForms, AStatementWaitingForAnothersLockEndsAtTheLimitOrWhenGivenUp)
{
    const ClientDrawId id = newClientDrawId();
    // Another connection holds what a draw with this id holds while it is made.
    PgConnection other = m_database.administrator();
    other.exec("SELECT pg_advisory_lock(hashtextextended($1, 0))", {pgText(clientDrawIdText(id))});

    LockWait patient;
    patient.limit = std::chrono::seconds(60);
    int asked = 0;
    patient.stillWanted = [&] { return ++asked < 4; };
    ServerBase base;
    base.open(m_database.conninfo(), patient);
    EXPECT_THROW(base.outcomeOf(id, patient), EBaseWaitGivenUp);
    EXPECT_EQ(base.count(), 5) << "the connection is still of use";

    LockWait brief;
    brief.limit = std::chrono::milliseconds(500);
    ServerBase hurried;
    hurried.open(m_database.conninfo(), brief);
    try {
        hurried.outcomeOf(id, brief);
        FAIL() << "waited past the limit";
    } catch (const EServerFailure &failure) {
        EXPECT_EQ(failure.kind(), EServerFailure::Kind::NotMade);
        EXPECT_EQ(failure.sqlState(), "55P03") << failure.what();
    }
}

} // namespace
