// SPDX-License-Identifier: GPL-3.0-or-later
// A base on a PostgreSQL server, on a private cluster the benchmarks start for themselves
// (tools/pg-test-cluster.sh, as the tests do) and remove at the end: a draw of 40 from a
// million questions beside the same from ten thousand; eight clients drawing at once beside one
// alone, in questions drawn a second; a base's start-up on a million questions beside one on a
// single question, through the interface of a base and as the real window starts in a fresh
// process; an import of 500,000 questions beside psql's \copy of the
// same stored lines into a plain table.

#include "bases/serverquestionbase.h"
#include "benchdata.h"
#include "freshprocess.h"
#include "ratios.h"
#include "server/pgconnection.h"
#include "server/serverbase.h"
#include "turns.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The cluster, started at the first benchmark that needs it and stopped when the program ends.
class BenchCluster
{
public:
    BenchCluster() : m_folder("/tmp/quizgen-pg-bench-" + std::to_string(::getpid()))
    {
        if (run("start") != 0)
            throw std::runtime_error(
                "the private cluster did not start (tools/pg-test-cluster.sh)");
    }
    ~BenchCluster() { run("stop"); }

    std::string conninfo(const std::string &database) const
    {
        return "host=" + m_folder + " port=5432 user=quizgen_test dbname=" + database;
    }
    // A database made anew, empty.
    std::string freshDatabase(const std::string &name) const
    {
        PgConnection admin = PgConnection::connect(conninfo("postgres"));
        admin.exec("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
        admin.exec("CREATE DATABASE " + name);
        return conninfo(name);
    }
    const std::string &folder() const { return m_folder; }

private:
    int run(const std::string &command) const
    {
        const std::string line =
            "'" + std::string(QUIZGEN_PG_CLUSTER_SCRIPT) + "' " + command + " " + m_folder;
        return std::system((line + " >/dev/null").c_str());
    }
    std::string m_folder;
};

BenchCluster &cluster()
{
    static BenchCluster running;
    return running;
}

// Stored lines as a base file holds them, about 100 bytes each.
std::vector<Line> storedLines(int count, std::uint32_t seed)
{
    const std::string bytes = bench::baseBytes(count, seed);
    std::vector<Line> lines;
    lines.reserve(std::size_t(count));
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = bytes.find("\r\n", start);
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// A server base of `count` questions, made once a run.
std::string filledBase(const std::string &name, int count)
{
    const std::string conninfo = cluster().freshDatabase(name);
    ServerBase base;
    base.open(conninfo);
    base.importQuestions(storedLines(count, 7));
    // As a base that has stood a while: its statistics and visibility known to the planner.
    PgConnection::connect(conninfo).exec("VACUUM ANALYZE");
    return conninfo;
}

void ServerDraw40(benchmark::State &state)
{
    static const std::string million = filledBase("bench_million", 1'000'000);
    static const std::string tenThousand = filledBase("bench_ten_thousand", 10'000);
    ServerBase large;
    large.open(million);
    ServerBase small;
    small.open(tenThousand);
    bench::takeTurns(
        state,
        [&] {
            return bench::timed([&] { return large.draw(40, newClientDrawId()).questions.size(); });
        },
        [&] {
            return bench::timed([&] { return small.draw(40, newClientDrawId()).questions.size(); });
        },
        "per_10k_questions", "from_10k");
}
BENCHMARK(ServerDraw40)
    ->Name("Server/Draw40From1MPer10k")
    ->UseManualTime()
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond);

const bench::RegisterFigure drawFigure = bench::RegisterFigure::counter(
    "Server: a draw of 40 from 1,000,000 questions / from 10,000", "Server/Draw40From1MPer10k",
    "per_10k_questions", bench::Goal::atMost(2));

// What a window on a server base does as it starts: connects (the schema's version read) and
// counts the questions left, never reading the questions themselves.
void ServerStartUp(benchmark::State &state)
{
    static const std::string million = filledBase("bench_million", 1'000'000);
    static const std::string single = filledBase("bench_single", 1);
    const auto startOn = [](const std::string &conninfo) {
        return bench::timed([&] {
            ServerQuestionBase base(conninfo);
            base.open();
            return base.count();
        });
    };
    bench::takeTurns(
        state, [&] { return startOn(million); }, [&] { return startOn(single); }, "per_single",
        "on_single");
}
BENCHMARK(ServerStartUp)
    ->Name("Server/StartUp1MPer1")
    ->UseManualTime()
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond);

const bench::RegisterFigure startUpFigure = bench::RegisterFigure::counter(
    "Server: a base's start-up (connect, count) on 1,000,000 questions / on 1",
    "Server/StartUp1MPer1", "per_single", bench::Goal::atMost(1.2));

// The real window started on a server base as a user starts it, each time a fresh process:
// the application, the window, its connection; the base's questions are never read.
void ServerWindowStartUp(benchmark::State &state)
{
    static const std::string million = filledBase("bench_million", 1'000'000);
    static const std::string single = filledBase("bench_single", 1);
    const auto startOn = [](const std::string &conninfo) {
        const double seconds = bench::timedRun({QUIZGEN_WINDOW_STARTUP_PROBE, conninfo});
        if (seconds < 0)
            throw std::runtime_error("the window did not start on " + conninfo);
        return seconds;
    };
    bench::takeTurns(
        state, [&] { return startOn(million); }, [&] { return startOn(single); }, "per_single",
        "on_single");
}
BENCHMARK(ServerWindowStartUp)
    ->Name("Server/WindowStartUp1MPer1")
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

const bench::RegisterFigure windowStartUpFigure = bench::RegisterFigure::counter(
    "Server: the window's start-up, a fresh process, on 1,000,000 questions / on 1",
    "Server/WindowStartUp1MPer1", "per_single", bench::Goal::atMost(1.2));

// Questions drawn a second by `clients` connections drawing 40 at a time, each as fast as it
// can, for three seconds.
double drawnPerSecond(const std::string &conninfo, int clients)
{
    std::atomic<bool> go{false};
    std::atomic<bool> stop{false};
    std::atomic<long> drawn{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&] {
            ServerBase base;
            base.open(conninfo);
            while (!go)
                std::this_thread::yield();
            while (!stop)
                drawn += long(base.draw(40, newClientDrawId()).questions.size());
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // all connected
    const long before = drawn;
    const auto start = bench::Clock::now();
    go = true;
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const long counted = drawn - before;
    const double seconds = bench::secondsSince(start);
    stop = true;
    for (std::thread &thread : threads)
        thread.join();
    return double(counted) / seconds;
}

void ServerClients(benchmark::State &state)
{
    static const std::string base = filledBase("bench_clients", 400'000);
    double eight = 0;
    double one = 0;
    for (auto _ : state) {
        one = drawnPerSecond(base, 1);
        eight = drawnPerSecond(base, 8);
        state.SetIterationTime(6);
    }
    state.counters["one_client_per_s"] = one;
    state.counters["eight_clients_per_s"] = eight;
    state.counters["eight_per_one"] = eight / one;
}
BENCHMARK(ServerClients)
    ->Name("Server/EightClientsPerOne")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

const bench::RegisterFigure clientsFigure = bench::RegisterFigure::counter(
    "Server: questions drawn a second, 8 clients at once / 1 alone", "Server/EightClientsPerOne",
    "eight_per_one", bench::Goal::atLeast(1.5));

// The stored lines as COPY's text format has them: a backslash and a tab escaped.
std::string copyText(const std::vector<Line> &lines)
{
    std::string text;
    for (const Line &line : lines) {
        for (const char c : line) {
            if (c == '\\')
                text += "\\\\";
            else if (c == '\t')
                text += "\\t";
            else
                text += c;
        }
        text += '\n';
    }
    return text;
}

void ServerImport(benchmark::State &state)
{
    const std::vector<Line> lines = storedLines(500'000, 21);
    const std::string copyFile = bench::scratchFolder() + "/copy.txt";
    {
        std::ofstream out(copyFile, std::ios::binary);
        out << copyText(lines);
    }
    const std::string plain = cluster().freshDatabase("bench_plain_copy");
    const std::string bindir = [] {
        const char *candidates[] = {"/usr/lib/postgresql/17/bin", "/usr/lib/postgresql/16/bin",
                                    "/usr/lib/postgresql/15/bin"};
        for (const char *candidate : candidates)
            if (::access((std::string(candidate) + "/psql").c_str(), X_OK) == 0)
                return std::string(candidate);
        return std::string("/usr/bin");
    }();
    PgConnection::connect(plain).exec("CREATE TABLE plain (line text)");
    const auto importOnce = [&] {
        const std::string conninfo = cluster().freshDatabase("bench_import");
        ServerBase base;
        base.open(conninfo);
        return bench::timed([&] { return base.importQuestions(lines).added; });
    };
    const auto copyOnce = [&] {
        PgConnection::connect(plain).exec("TRUNCATE plain");
        const std::string command = "'" + bindir + "/psql' -X -q '" + plain +
                                    "' -c \"\\copy plain (line) from '" + copyFile +
                                    "' with (encoding 'WIN1251')\"";
        return bench::timed([&] {
            if (std::system(command.c_str()) != 0)
                throw std::runtime_error("psql's \\copy failed");
        });
    };
    bench::takeTurns(state, importOnce, copyOnce, "per_psql_copy", "psql_copy");
}
BENCHMARK(ServerImport)
    ->Name("Server/Import500kPerPsqlCopy")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kSecond);

const bench::RegisterFigure importFigure = bench::RegisterFigure::counter(
    "Server: importing 500,000 questions / psql's \\copy of the same lines into a plain table",
    "Server/Import500kPerPsqlCopy", "per_psql_copy", bench::Goal::atMost(3));

} // namespace
