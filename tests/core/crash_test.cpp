// SPDX-License-Identifier: GPL-3.0-or-later
// A write-back cut short by the process dying, as a power cut or a kill would cut it: a child
// process writes a large base back and is killed with SIGKILL at moments spread over the save.
// Whenever it dies, the base file must be the old bytes or the new bytes, never a mix of them.

#include "files/basefile.h"
#include "files/savefile.h"
#include "lines/memorylinelist.h"
#include "support/panetext.h"
#include "support/scratchfolder.h"
#include "support/waitchild.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <regex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Starts a child that writes the base back, and returns once the child is about to begin.
pid_t startWriteBack(const LineList &base, const std::string &path)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        const char go = 1;
        const bool told = ::write(ready[1], &go, 1) == 1;
        ::close(ready[1]);
        int status = told ? 0 : 2;
        try {
            saveFile(path, base);
        } catch (...) {
            status = 1;
        }
        // No destructors, no test framework: the child is a copy of the test process.
        ::_exit(status);
    }
    ::close(ready[1]);
    char go = 0;
    while (child > 0 && ::read(ready[0], &go, 1) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
    return child;
}


int waitFor(pid_t child)
{
    int status = 0;
    EXPECT_TRUE(waitForChild(child, status)) << "the write-back never ended";
    return status;
}

// What the bytes are, without printing tens of megabytes when they are neither.
std::string whichContent(const std::string &bytes, const std::string &oldBytes,
                         const std::string &newBytes)
{
    if (bytes == oldBytes)
        return "old";
    if (bytes == newBytes)
        return "new";
    return "a mix of " + std::to_string(bytes.size()) + " bytes (old " +
           std::to_string(oldBytes.size()) + ", new " + std::to_string(newBytes.size()) + ")";
}

TEST(CrashDuringWriteBack, TheBaseIsTheOldOrTheNewContentNeverAMix)
{
    ScratchFolder folder("quizgen crash");
    const std::string path = folder.file("quorbase.txt");

    // About 30 MB of numbered lines of varying length, so that every offset differs between
    // the old bytes and the new, which lack the first line and end their lines with CR LF.
    std::string oldBytes;
    std::string newBytes;
    std::mt19937 content(7);
    for (int i = 0; oldBytes.size() < 30'000'000; ++i) {
        const std::string line = "question " + std::to_string(i) + " " +
                                 std::string(content() % 90, char('a' + i % 26)) + " [answer]";
        oldBytes += line + "\n";
        if (i > 0)
            newBytes += line + "\r\n";
    }
    folder.write("quorbase.txt", oldBytes);
    MemoryLineList base;
    base.load(readBytes(path));
    base.remove(0);
    ASSERT_EQ(paneBytes(base).size(), newBytes.size());

    // One save left to its end tells how long a save takes here, so the kills land all over it.
    const pid_t measured = startWriteBack(base, path);
    ASSERT_GT(measured, 0);
    const auto start = Clock::now();
    const int status = waitFor(measured);
    const auto saveTime = Clock::now() - start;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    ASSERT_EQ(whichContent(readBytes(path), oldBytes, newBytes), "new");
    ASSERT_EQ(folder.names(), std::vector<std::string>{"quorbase.txt"});

    // A killed process cannot remove its temporary file; one may stay behind, but only under
    // the save's own name pattern beside the base, and holding the start of the new bytes, and
    // the next writer removes it (its writer's lock is gone with the writer).
    const std::regex temporaryName(R"(\.quorbase\.txt\.quizgen-[A-Za-z0-9]{6})");
    std::mt19937 moments(20091022);
    const auto longest = std::chrono::duration_cast<std::chrono::microseconds>(saveTime * 5 / 4);
    std::uniform_int_distribution<long long> delay(0, longest.count());
    int keptOld = 0;
    int gotNew = 0;
    int temporaryLeft = 0;
    const int tries = 20;
    for (int attempt = 0; attempt < tries; ++attempt) {
        const auto wait = std::chrono::microseconds(delay(moments));
        SCOPED_TRACE("attempt " + std::to_string(attempt) + ", killed after " +
                     std::to_string(wait.count()) + " us");
        folder.write("quorbase.txt", oldBytes);
        const pid_t child = startWriteBack(base, path);
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(wait);
        ::kill(child, SIGKILL);
        waitFor(child);

        const std::string kind = whichContent(readBytes(path), oldBytes, newBytes);
        EXPECT_TRUE(kind == "old" || kind == "new") << kind;
        keptOld += kind == "old";
        gotNew += kind == "new";
        for (const std::string &name : folder.names()) {
            if (name == "quorbase.txt")
                continue;
            ++temporaryLeft;
            EXPECT_TRUE(std::regex_match(name, temporaryName)) << "left behind: " << name;
            const std::string left = readBytes(folder.file(name));
            EXPECT_TRUE(left.size() <= newBytes.size() &&
                        newBytes.compare(0, left.size(), left) == 0)
                << name << " holds " << left.size()
                << " bytes that are not the start of the new base";
        }
        removeAbandonedFiles(path);
        EXPECT_EQ(folder.names(), std::vector<std::string>{"quorbase.txt"});
    }
    std::cout << "[ figure   ] " << tries << " kills during a write-back of " << newBytes.size()
              << " bytes taking "
              << std::chrono::duration_cast<std::chrono::milliseconds>(saveTime).count()
              << " ms: " << keptOld << " left the old base, " << gotNew << " the new one, "
              << temporaryLeft << " a temporary file" << std::endl;
}

} // namespace
