// SPDX-License-Identifier: GPL-3.0-or-later
// Several processes draw from one base at the same time, many draws each, with random pauses,
// and some are killed with SIGKILL part-way. Each logs what it drew inside its transaction, and
// that the transaction returned. Afterwards: no question was drawn twice, no draw was half
// written, and the base holds exactly the questions nobody drew.

#include "files/basefile.h"
#include "files/history.h"
#include "lines/memorylinelist.h"
#include "promise/basepromise.h"

#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

namespace promise {
namespace {

struct Draw
{
    Lines lines;
    bool done = false;
};

// A drawer's log: its draws in order, each with its lines and whether its transaction returned.
std::vector<Draw> readLog(const std::string &path)
{
    std::vector<Draw> draws;
    std::ifstream log(path, std::ios::binary);
    std::string line;
    while (std::getline(log, line)) {
        std::istringstream words(line);
        std::string kind;
        int number = 0;
        words >> kind >> number;
        if (kind == "drew") {
            EXPECT_EQ(number, int(draws.size())) << path;
            Draw draw;
            std::string hex;
            while (words >> hex)
                draw.lines.push_back(storedForm(lineFromHex(hex)));
            draws.push_back(draw);
        } else if (kind == "done") {
            EXPECT_TRUE(!draws.empty() && number == int(draws.size()) - 1) << path;
            if (!draws.empty())
                draws.back().done = true;
        }
    }
    return draws;
}

// The questions the history holds as asked: drawn more often than returned, each as often.
Lines askedIn(const fs::path &history)
{
    const std::string bytes = readBytes(history.string());
    EXPECT_TRUE(bytes.starts_with(historyFileHeader()));
    std::map<std::string, int> net;
    const std::string_view events =
        std::string_view(bytes).substr(std::min(bytes.size(), historyFileHeader().size()));
    const std::size_t whole = parseHistoryEvents(events, [&](HistoryEvent &&event) {
        for (const Line &line : event.questions)
            net[line] += event.kind == HistoryKind::Draw ? 1 : -1;
    });
    // What follows the whole events may only be the torn event of a writer killed in its append
    // after every other had finished: no whole end line follows it. The next append cuts it off.
    const std::string_view rest = events.substr(whole);
    const std::size_t endLine = rest.find("\nend\t");
    EXPECT_TRUE(endLine == std::string_view::npos ||
                rest.find('\n', endLine + 1) == std::string_view::npos)
        << "the history is damaged after its whole events";
    Lines asked;
    for (const auto &[line, count] : net) {
        EXPECT_LE(count, 1) << "drawn twice without a return between";
        EXPECT_GE(count, 0) << "returned without a draw";
        if (count > 0)
            asked.push_back(line);
    }
    return asked;
}

// After one more transaction (a window's closing): the history's asked questions are exactly
// those that left the base, and no temporary file of a killed writer is left.
// (files/PROTOCOL.md: the history is the commit point; abandoned files are removed.)
void expectHistoryInStepWithTheBase(const ScratchFolder &root, const Lines &original)
{
    const fs::path base = root.path() / "quorbase.txt";
    {
        MemoryLineList lines;
        BaseFile file(lines);
        file.load(base.string());
        file.writeBack();
    }
    const Lines left = linesOf(base.string());
    EXPECT_EQ(sorted(joined(left, askedIn(root.path() / "quorbase.txt.history"))), sorted(original))
        << "the base and the history's asked questions are not the questions of the start";
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(root.path()))
        if (!entry.path().filename().string().starts_with("log"))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"quorbase.txt", "quorbase.txt.history"}));
}

TEST(Stress, ProcessesDrawingAtOnceSomeKilledNeverDrawAQuestionTwice)
{
    ScratchFolder root("quizgen stress");
    const fs::path base = root.path() / "quorbase.txt";
    const Lines original = questions(3000);
    std::ofstream(base, std::ios::binary) << baseText(original);

    constexpr int processes = 6;
    constexpr int drawsEach = 80;
    std::vector<std::unique_ptr<ChildProcess>> drawers;
    for (int i = 0; i < processes; ++i) {
        drawers.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{QUIZGEN_BASE_DRAWER, base.string(),
                                     (root.path() / ("log" + std::to_string(i))).string(),
                                     std::to_string(drawsEach), std::to_string(1000 + i), "6"},
            ChildProcess::Options{}));
    }
    // Two are killed part-way, at moments of their own.
    std::mt19937 moments(20091022);
    for (const int victim : {1, 4}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + moments() % 400));
        drawers[victim]->kill();
    }
    for (auto &drawer : drawers) {
        const int status = drawer->wait();
        EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << "status " << status;
    }

    // Every line of a draw whose transaction returned left the base for that process alone. A
    // draw cut short by the kill was written whole or not at all: its lines are all gone, or
    // all still in the base (or drawn by another process after it).
    std::map<std::string, int> takenBy; // line -> process whose returned draw took it
    std::vector<std::pair<int, Lines>> cutShort;
    int returned = 0;
    for (int i = 0; i < processes; ++i) {
        const std::vector<Draw> draws =
            readLog((root.path() / ("log" + std::to_string(i))).string());
        const bool killed = i == 1 || i == 4;
        if (!killed) {
            EXPECT_EQ(draws.size(), std::size_t(drawsEach));
        }
        for (std::size_t d = 0; d < draws.size(); ++d) {
            if (!draws[d].done) {
                EXPECT_TRUE(killed && d + 1 == draws.size()) << "process " << i << ", draw " << d;
                cutShort.emplace_back(i, draws[d].lines);
                continue;
            }
            ++returned;
            for (const std::string &line : draws[d].lines) {
                const auto [at, first] = takenBy.emplace(line, i);
                EXPECT_TRUE(first)
                    << "a question drawn by process " << at->second << " and again by " << i;
            }
        }
    }
    const Lines left = linesOf(base.string());
    std::map<std::string, int> inBase;
    for (const std::string &line : left)
        ++inBase[line];
    Lines goneWithCutShortDraws;
    for (const auto &[process, lines] : cutShort) {
        int gone = 0;
        for (const std::string &line : lines)
            gone += inBase.count(line) == 0 && takenBy.count(line) == 0 ? 1 : 0;
        EXPECT_TRUE(gone == 0 || gone == int(lines.size()))
            << "a draw of process " << process << " killed in its transaction left " << gone
            << " of its " << lines.size() << " lines gone";
        if (gone == int(lines.size()))
            goneWithCutShortDraws.insert(goneWithCutShortDraws.end(), lines.begin(), lines.end());
    }
    Lines drawn;
    for (const auto &[line, process] : takenBy)
        drawn.push_back(line);
    Lines expected = without(without(original, drawn), goneWithCutShortDraws);
    EXPECT_EQ(left, expected) << "the base holds " << left.size() << " lines, not the "
                              << expected.size() << " nobody drew";
    expectHistoryInStepWithTheBase(root, original);
    std::cout << "[ figure   ] " << processes << " processes, 2 killed: " << returned
              << " draws returned, " << takenBy.size() << " questions drawn, " << cutShort.size()
              << " draws cut short by a kill (" << goneWithCutShortDraws.size()
              << " of their lines written), " << left.size() << " left" << std::endl;
}

// The same with undos: a third of the draws are given back at once. Returned questions may be
// drawn again; at no moment is a question asked twice, and the history ends in step with the
// base, whatever the kills cut short.
TEST(Stress, ProcessesDrawingAndUndoingAtOnceSomeKilledKeepTheHistoryInStep)
{
    ScratchFolder root("quizgen stress undo");
    const fs::path base = root.path() / "quorbase.txt";
    const Lines original = questions(2000);
    std::ofstream(base, std::ios::binary) << baseText(original);

    constexpr int processes = 6;
    std::vector<std::unique_ptr<ChildProcess>> drawers;
    for (int i = 0; i < processes; ++i)
        drawers.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{QUIZGEN_BASE_DRAWER, base.string(),
                                     (root.path() / ("log" + std::to_string(i))).string(), "80",
                                     std::to_string(2000 + i), "6", "undo"},
            ChildProcess::Options{}));
    std::mt19937 moments(1256);
    for (const int victim : {0, 3}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + moments() % 400));
        drawers[victim]->kill();
    }
    for (auto &drawer : drawers) {
        const int status = drawer->wait();
        EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << "status " << status;
    }
    expectHistoryInStepWithTheBase(root, original);
}

} // namespace
} // namespace promise
