// SPDX-License-Identifier: GPL-3.0-or-later
// A window killed at every step of its transactions on the base and its history: a draw, then an
// undo of part of it. After each kill the next transaction (another window's draw) finds the two
// files in step (files/PROTOCOL.md, "Killed after a step"): the base holds exactly the questions
// the history does not hold as asked, the history reads whole to its end, and no temporary file
// of the killed window is left.

#include "files/basefile.h"
#include "files/history.h"
#include "files/iosteps.h"
#include "lines/failures.h"
#include "lines/memorylinelist.h"
#include "support/scratchfolder.h"
#include "support/waitchild.h"

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <unistd.h>

namespace {

std::vector<std::string> questions()
{
    std::vector<std::string> lines;
    for (int i = 0; i < 12; ++i)
        lines.push_back("question " + std::to_string(i) + " [answer " + std::to_string(i) + "]");
    return lines;
}

std::string baseText(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + "\r\n";
    return text;
}

// The lines of the base file, and the questions its history holds as asked.
std::vector<std::string> linesOf(const std::string &path)
{
    MemoryLineList lines;
    lines.load(readBytes(path));
    std::vector<std::string> result;
    for (int i = 0; i < lines.count(); ++i)
        result.push_back(lines.line(i));
    return result;
}

std::vector<std::string> askedIn(const std::string &history, std::size_t *wholeLength)
{
    const std::string bytes = readBytes(history);
    std::map<std::string, int> net;
    const std::string_view events =
        std::string_view(bytes).substr(std::min(bytes.size(), historyFileHeader().size()));
    *wholeLength =
        historyFileHeader().size() + parseHistoryEvents(events, [&](HistoryEvent &&event) {
            for (const Line &line : event.questions)
                net[line] += event.kind == HistoryKind::Draw ? 1 : -1;
        });
    std::vector<std::string> asked;
    for (const auto &[line, count] : net)
        for (int i = 0; i < count; ++i)
            asked.push_back(line);
    return asked;
}

// Draws three, then undoes the first of them; killed at the given step of all it does.
void drawAndUndoKilledAt(const std::string &path, int step)
{
    int steps = 0;
    setIoObserverForTesting([&](const IoCall &) {
        if (steps++ == step)
            ::kill(::getpid(), SIGKILL);
        return true;
    });
    MemoryLineList lines;
    BaseFile base(lines);
    base.load(path);
    const std::vector<Line> taken = base.change([](LineList &list) {
        for (int i = 0; i < 3; ++i)
            list.remove(list.count() / 2);
    });
    base.giveBack({taken.front()});
}

// Once with a history that holds a draw already, and once on a base that has none yet, so that
// the window's making of the history is killed too.
class KilledTransaction : public testing::TestWithParam<bool>
{
};

TEST_P(KilledTransaction, AtEveryStepLeavesTheBaseAndItsHistoryInStep)
{
    const bool historyFirst = GetParam();
    const std::vector<std::string> original = questions();
    int step = 0;
    for (;; ++step) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        ScratchFolder folder("quizgen killed");
        const std::string path = folder.file("quorbase.txt");
        folder.write("quorbase.txt", baseText(original));
        if (historyFirst) {
            MemoryLineList lines;
            BaseFile base(lines);
            base.load(path);
            base.change([](LineList &list) { list.remove(0); });
        }

        const pid_t child = ::fork();
        if (child == 0) {
            drawAndUndoKilledAt(path, step);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_TRUE(waitForChild(child, status));
        const bool finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!finished) {
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        }

        // The next window's draw.
        {
            MemoryLineList lines;
            BaseFile base(lines);
            base.load(path);
            EXPECT_EQ(base.historyProblem(), "");
            base.change([](LineList &list) { list.remove(0); });
        }
        std::size_t whole = 0;
        const std::vector<std::string> asked = askedIn(path + ".history", &whole);
        EXPECT_EQ(whole, readBytes(path + ".history").size()) << "the history ends torn";
        std::vector<std::string> all = linesOf(path);
        for (const std::string &line : all)
            EXPECT_EQ(std::count(asked.begin(), asked.end(), line), 0)
                << "an asked question is in the base: " << line;
        all.insert(all.end(), asked.begin(), asked.end());
        std::sort(all.begin(), all.end());
        std::vector<std::string> expected = original;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(all, expected) << "questions lost or doubled";
        EXPECT_EQ(folder.names(),
                  (std::vector<std::string>{"quorbase.txt", "quorbase.txt.history"}));
        if (finished || HasFailure())
            break;
    }
    std::cout << "[ figure   ] a draw and an undo killed at each of their " << step
              << " steps on disk" << std::endl;
    EXPECT_GT(step, 10);
}

INSTANTIATE_TEST_SUITE_P(Histories, KilledTransaction, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             return info.param ? "with_a_history" : "before_its_history_is_made";
                         });

} // namespace

namespace {

// Every step on disk of a draw and of an undo made to fail in turn: each failure either changes
// nothing, neither the files nor the window's lines, and says so, or (a folder that cannot be
// flushed after the rename) leaves the change whole.
TEST(FailedTransaction, AtEveryStepChangesNothingOrAll)
{
    const std::vector<std::string> original = questions();
    for (const bool undo : {false, true}) {
        SCOPED_TRACE(undo ? "an undo" : "a draw");
        int stepsInAll = -1;
        int refused = 0;
        for (int failing = -1; failing < 0 || failing < stepsInAll; ++failing) {
            SCOPED_TRACE("failing step " + std::to_string(failing));
            ScratchFolder folder("quizgen failed step");
            const std::string path = folder.file("quorbase.txt");
            folder.write("quorbase.txt", baseText(original));
            MemoryLineList lines;
            BaseFile base(lines);
            base.load(path);
            const std::vector<Line> drawn = base.change([](LineList &list) { list.remove(3); });
            const std::string baseBefore = readBytes(path);
            const std::string historyBefore = readBytes(path + ".history");

            // A lock refused is waited for and tried again, as another window's would be: the
            // steps that fail are those that write.
            int steps = 0;
            setIoObserverForTesting([&](const IoCall &call) {
                return call.step == IoStep::Lock || steps++ != failing;
            });
            bool made = true;
            try {
                if (undo)
                    base.giveBack(drawn);
                else
                    base.change([](LineList &list) { list.remove(0); });
            } catch (const EBaseNotWritten &) {
                made = false;
            }
            setIoObserverForTesting({});
            if (failing < 0) {
                ASSERT_TRUE(made);
                stepsInAll = steps; // the whole change, counted
            }
            if (!made) {
                ++refused;
                EXPECT_EQ(readBytes(path), baseBefore);
                EXPECT_EQ(readBytes(path + ".history"), historyBefore);
                EXPECT_EQ(lines.count(), 11);
            } else {
                EXPECT_EQ(lines.count(), undo ? 12 : 10);
                EXPECT_EQ(linesOf(path).size(), std::size_t(lines.count()));
                EXPECT_GT(readBytes(path + ".history").size(), historyBefore.size());
            }
            EXPECT_EQ(folder.names(),
                      (std::vector<std::string>{"quorbase.txt", "quorbase.txt.history"}));
        }
        EXPECT_GT(stepsInAll, 4);
        EXPECT_GE(refused, stepsInAll - 1) << "only the folder's flush may fail harmlessly";
    }
}

} // namespace
