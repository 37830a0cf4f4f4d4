// SPDX-License-Identifier: GPL-3.0-or-later
// The base file as a record that others share: an unchanged file is not read again, a window
// waits for another's lock only so long, a killed holder lets go at once, and the lock holds
// across a symbolic link and across a writer that renames a new file into place.

#include "files/basefile.h"
#include "files/filelock.h"
#include "files/iosteps.h"
#include "lines/failures.h"
#include "lines/memorylinelist.h"
#include "support/scratchfolder.h"
#include "support/waitchild.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Bytes this process has read from files so far, as the kernel counts them.
long long bytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string name;
    long long value = 0;
    while (io >> name >> value)
        if (name == "rchar:")
            return value;
    return -1;
}

std::string numberedLines(int count, const std::string &tag)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += tag + " question " + std::to_string(i) + " [answer]\r\n";
    return text;
}

// Another process holding the file's lock until it is killed; `then` runs in it once it holds it.
class LockHolder
{
public:
    explicit LockHolder(const std::string &path, const std::function<void()> &then = {})
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            const LockedFile file(path, LockWait{});
            if (then)
                then();
            const char held = file.outcome() == LockedFile::Outcome::Locked ? 1 : 0;
            if (::write(ready[1], &held, 1) != 1)
                ::_exit(2);
            if (then)
                ::_exit(0); // lets go of the lock by ending
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char held = 0;
        m_held = ::read(ready[0], &held, 1) == 1 && held == 1;
        ::close(ready[0]);
    }
    ~LockHolder() { kill(); }

    bool held() const { return m_held; }
    void kill()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    void wait()
    {
        if (m_pid > 0) {
            int status = 0;
            EXPECT_TRUE(waitForChild(m_pid, status)) << "the lock holder never let go";
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
    bool m_held = false;
};

// Sets the file's time of last write to `seconds` and `nanoseconds`.
void setModified(const std::string &path, time_t seconds, long nanoseconds)
{
    const struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct stat statOf(const std::string &path)
{
    struct stat info = {};
    ::stat(path.c_str(), &info);
    return info;
}

TEST(TakingIn, AnUnchangedFileIsNotReadAgainAChangedOneIs)
{
    ScratchFolder folder;
    const std::string path = folder.file("quorbase.txt");
    const std::string bytes = numberedLines(100'000, "old"); // about 3 MB
    folder.write("quorbase.txt", bytes);
    // Written a while ago: a file written in the same tick of the clock as it was read is
    // compared by its content, and so read again, at the next look.
    const struct stat written = statOf(path);
    setModified(path, written.st_mtim.tv_sec - 10, written.st_mtim.tv_nsec);
    MemoryLineList lines;
    BaseFile base(lines);
    base.load(path);

    long long before = bytesRead();
    base.takeIn();
    base.takeIn();
    EXPECT_LT(bytesRead() - before, 4096) << "an unchanged base was read again";

    // A transaction on an unchanged file writes it without reading it first.
    before = bytesRead();
    base.change([](LineList &list) { list.remove(0); });
    EXPECT_LT(bytesRead() - before, 4096);
    EXPECT_EQ(readBytes(path), bytes.substr(bytes.find('\n') + 1));

    // Appended by another program: read, and taken in.
    std::ofstream(path, std::ios::binary | std::ios::app) << "appended [x]\r\n";
    before = bytesRead();
    base.takeIn();
    EXPECT_GE(bytesRead() - before, (long long)(bytes.size()) / 2);
    EXPECT_EQ(lines.count(), 100'000);
    EXPECT_EQ(lines.line(99'999), "appended [x]");
}

// A change that leaves the file's size as it was is taken in all the same: the stamp tells it by
// the file (a rename) and by the time of the last write to the nanosecond (a rewrite in place in
// the same second as the window's last look).
struct SameSizeCase
{
    const char *name;
    void (*change)(const std::string &path, const std::string &bytes);
};

const SameSizeCase sameSizeCases[] = {
    {"rewritten_in_place_in_the_same_second",
     [](const std::string &path, const std::string &bytes) {
         const struct stat before = statOf(path);
         std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out) << bytes;
         setModified(path, before.st_mtim.tv_sec, (before.st_mtim.tv_nsec + 1) % 1'000'000'000);
     }},
    {"renamed_over_with_the_same_time_of_last_write",
     [](const std::string &path, const std::string &bytes) {
         const struct stat before = statOf(path);
         const std::string next = path + ".next";
         std::ofstream(next, std::ios::binary) << bytes;
         setModified(next, before.st_mtim.tv_sec, before.st_mtim.tv_nsec);
         fs::rename(next, path);
     }},
};

class SameSizeChange : public testing::TestWithParam<SameSizeCase>
{
};

TEST_P(SameSizeChange, IsTakenIn)
{
    ScratchFolder folder;
    const std::string path = folder.file("quorbase.txt");
    folder.write("quorbase.txt", numberedLines(3, "old"));
    MemoryLineList lines;
    BaseFile base(lines);
    base.load(path);
    const std::string changed = numberedLines(3, "new");
    ASSERT_EQ(changed.size(), numberedLines(3, "old").size());
    // Its last write long past, so that only the stamp can tell the change.
    const struct stat loaded = statOf(path);
    setModified(path, loaded.st_mtim.tv_sec - 10, loaded.st_mtim.tv_nsec);
    base.takeIn();
    GetParam().change(path, changed);
    ASSERT_EQ(std::uintmax_t(statOf(path).st_size), changed.size());

    base.takeIn();
    EXPECT_EQ(lines.line(0), "new question 0 [answer]");
    // And a transaction writes on top of it, not over it.
    base.change([](LineList &list) { list.remove(2); });
    EXPECT_EQ(readBytes(path), numberedLines(2, "new"));
}

INSTANTIATE_TEST_SUITE_P(Rows, SameSizeChange, testing::ValuesIn(sameSizeCases),
                         [](const testing::TestParamInfo<SameSizeCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(BaseLock, AWindowWaitsSoLongThenChangesNothingAndAKilledHolderLetsGoAtOnce)
{
    ScratchFolder folder;
    const std::string path = folder.file("quorbase.txt");
    const std::string bytes = numberedLines(10, "q");
    folder.write("quorbase.txt", bytes);
    MemoryLineList lines;
    BaseFile base(lines);
    base.load(path);

    LockHolder holder(path);
    ASSERT_TRUE(holder.held());
    int waitsStarted = 0;
    const LockWait shortly{std::chrono::milliseconds(300), [&] { ++waitsStarted; }};
    bool edited = false;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(base.change([&](LineList &) { edited = true; }, shortly), EBaseBusy);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    // About the limit: the wait polls, and must not go on long past it.
    EXPECT_LT(waited, std::chrono::milliseconds(600));
    EXPECT_EQ(waitsStarted, 1);
    EXPECT_FALSE(edited);
    EXPECT_EQ(lines.count(), 10);
    EXPECT_THROW(base.takeIn(shortly), EBaseBusy);
    EXPECT_THROW(base.writeBack(shortly), EBaseBusy);
    EXPECT_EQ(readBytes(path), bytes);

    // Killed, the holder's lock is gone with it: nothing to wait for.
    holder.kill();
    waitsStarted = 0;
    base.change([](LineList &list) { list.remove(0); }, shortly);
    EXPECT_EQ(waitsStarted, 0);
    EXPECT_EQ(lines.count(), 9);
    EXPECT_EQ(readBytes(path), bytes.substr(bytes.find('\n') + 1));
}

TEST(BaseLock, HoldsForABaseReachedThroughASymbolicLink)
{
    ScratchFolder folder;
    fs::create_directory(folder.path() / "shared");
    folder.write("shared/quorbase.txt", numberedLines(3, "q"));
    fs::create_symlink("shared/quorbase.txt", folder.path() / "quorbase.txt");
    MemoryLineList lines;
    BaseFile base(lines);
    base.load(folder.file("quorbase.txt"));

    LockHolder holder(folder.file("shared/quorbase.txt"));
    ASSERT_TRUE(holder.held());
    EXPECT_THROW(base.change([](LineList &list) { list.remove(0); },
                             LockWait{std::chrono::milliseconds(200)}),
                 EBaseBusy);
    holder.kill();
    base.change([](LineList &list) { list.remove(0); });
    EXPECT_TRUE(fs::is_symlink(folder.path() / "quorbase.txt"));
    const std::string bytes = numberedLines(3, "q");
    EXPECT_EQ(readBytes(folder.file("shared/quorbase.txt")), bytes.substr(bytes.find('\n') + 1));
}

// A writer that renames a new file into place while a window waits for its lock leaves the
// window holding the old file: the window must notice, and work on the new one. The rename is
// made between the window's opening of the file and its locking of it, where it is hardest to
// see; the writer lets go of its lock on the old file at the same moment.
TEST(BaseLock, AWindowThatWaitedOnAFileRenamedAwayWorksOnItsSuccessor)
{
    ScratchFolder folder;
    const std::string path = folder.file("quorbase.txt");
    folder.write("quorbase.txt", numberedLines(5, "old"));
    MemoryLineList lines;
    BaseFile base(lines);
    base.load(path);

    const std::string next = numberedLines(4, "new");
    // Another open file description holds the lock, as another window would.
    std::optional<LockedFile> writer(std::in_place, path, LockWait{});
    ASSERT_EQ(writer->outcome(), LockedFile::Outcome::Locked);
    const ino_t oldFile = writer->info().st_ino;
    int attempts = 0;
    bool renamed = false;
    setIoObserverForTesting([&](const IoCall &call) {
        if (call.step != IoStep::Lock || renamed)
            return true;
        // The window has the old file open and is about to lock it; wait once, then the writer
        // puts its new file in place and lets go.
        if (++attempts < 2)
            return true;
        struct stat opened = {};
        ::fstat(call.fd, &opened);
        EXPECT_EQ(opened.st_ino, oldFile) << "the window opened the file after the rename";
        folder.write(".next", next);
        fs::rename(folder.file(".next"), path);
        writer.reset();
        renamed = true;
        return true;
    });
    std::string drawn;
    base.change([&](LineList &list) {
        drawn = list.line(0);
        list.remove(0);
    });
    setIoObserverForTesting({});
    ASSERT_TRUE(renamed);
    EXPECT_EQ(drawn, "new question 0 [answer]");
    EXPECT_EQ(readBytes(path), next.substr(next.find('\n') + 1));
}

} // namespace

namespace {

// The history keeps asked questions out of the base, whoever writes them back; a return is the
// one way back, and each asked copy goes back once.
TEST(History, AskedQuestionsStayOutUntilReturned)
{
    ScratchFolder folder;
    const std::string path = folder.file("quorbase.txt");
    folder.write("quorbase.txt", numberedLines(4, "q"));
    MemoryLineList lines;
    BaseFile base(lines);
    base.load(path);
    const std::vector<Line> drawn = base.change([](LineList &list) {
        list.remove(0);
        list.remove(0);
    });
    ASSERT_EQ(drawn.size(), 2u);

    // Written back by an editor, and seen by a window that never drew them: they stay out.
    folder.write("quorbase.txt", numberedLines(4, "q"));
    MemoryLineList otherLines;
    BaseFile other(otherLines);
    other.load(path);
    EXPECT_EQ(otherLines.count(), 2);
    other.writeBack();
    EXPECT_EQ(readBytes(path), numberedLines(4, "q").substr(numberedLines(2, "q").size()));

    const std::vector<bool> returned =
        other.returnAsked({drawn[1], "never asked [x]", drawn[0], drawn[0]});
    EXPECT_EQ(returned, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(otherLines.count(), 4);
    EXPECT_EQ(other.returnAsked({drawn[0]}), std::vector<bool>{false});
    // The first window takes the return in: they may be drawn again.
    base.takeIn();
    EXPECT_EQ(lines.count(), 4);
    EXPECT_EQ(lines.line(2), drawn[1]);
    // Its undo of the draw finds them back already: none comes back twice.
    base.giveBack(drawn);
    EXPECT_EQ(lines.count(), 4);
    EXPECT_EQ(readBytes(path).size(), numberedLines(4, "q").size());
}

// An import adds only what is new: a question the base holds, one asked and not returned, and a
// second copy within the import stay out; it is one transaction, recorded as an import naming
// exactly the questions added, and another window takes them in.
TEST(History, AnImportAddsOnlyQuestionsNeitherInTheBaseNorAsked)
{
    ScratchFolder folder;
    const std::string path = folder.file("quorbase.txt");
    folder.write("quorbase.txt", numberedLines(4, "q"));
    MemoryLineList lines;
    BaseFile base(lines);
    base.load(path);
    const std::vector<Line> drawn = base.change([](LineList &list) { list.remove(0); });
    ASSERT_EQ(drawn.size(), 1u);
    MemoryLineList otherLines;
    BaseFile other(otherLines);
    other.load(path);
    // Drawn by the other window after this one last looked: the import still knows it as asked.
    const std::vector<Line> drawnThere = other.change([](LineList &list) { list.remove(0); });
    ASSERT_EQ(drawnThere.size(), 1u);

    using Addition = BaseFile::Addition;
    const std::vector<Line> imported = {"new one [a]", drawn[0],      "q question 3 [answer]",
                                        "new one [a]", drawnThere[0], "new two [b]"};
    EXPECT_EQ(base.addQuestions(imported),
              (std::vector<Addition>{Addition::Added, Addition::Asked, Addition::InBase,
                                     Addition::Repeated, Addition::Asked, Addition::Added}));
    EXPECT_EQ(readBytes(path), numberedLines(4, "q").substr(numberedLines(2, "q").size()) +
                                   "new one [a]\r\nnew two [b]\r\n");

    std::vector<HistoryEvent> events;
    const std::string history = readBytes(path + ".history");
    ASSERT_TRUE(history.starts_with(historyFileHeader()));
    parseHistoryEvents(std::string_view(history).substr(historyFileHeader().size()),
                       [&](HistoryEvent &&event) { events.push_back(std::move(event)); });
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events.back().kind, HistoryKind::Import);
    EXPECT_EQ(events.back().questions, (std::vector<Line>{"new one [a]", "new two [b]"}));

    // Nothing new: no transaction, no event.
    EXPECT_EQ(base.addQuestions({"new two [b]"}), std::vector<Addition>{Addition::InBase});
    EXPECT_EQ(readBytes(path + ".history"), history);
    // A returned question is no longer asked: it may come in again.
    other.giveBack(drawnThere);
    EXPECT_EQ(base.additionsOf({drawnThere[0], drawn[0]}),
              (std::vector<Addition>{Addition::Asked, Addition::Asked}));
    base.takeIn();
    EXPECT_EQ(base.additionsOf({drawnThere[0], drawn[0]}),
              (std::vector<Addition>{Addition::InBase, Addition::Asked}));
    other.takeIn();
    EXPECT_EQ(otherLines.count(), 5);
    EXPECT_EQ(otherLines.line(2), "new one [a]");
}

} // namespace

namespace {

// Where no history can be kept (here its name is taken by a folder), a window still keeps out
// what it drew itself: an editor that read the base before the draw and saves it after does not
// bring the drawn question back, even at the same size.
TEST(TakingIn, WithoutAHistoryAWindowLeavesOutTheCopiesOfWhatItDrew)
{
    ScratchFolder folder;
    const std::string path = folder.file("quorbase.txt");
    const std::string before = numberedLines(4, "q");
    folder.write("quorbase.txt", before);
    fs::create_directory(folder.path() / "quorbase.txt.history");
    MemoryLineList lines;
    BaseFile base(lines);
    base.load(path);
    EXPECT_FALSE(base.historyProblem().empty());
    const std::vector<Line> drawn = base.change([](LineList &list) { list.remove(0); });
    // The stale save lacks another line of the same length: the file's size is the base's now.
    std::string stale = before;
    const std::string other = "q question 3 [answer]\r\n";
    stale.erase(stale.find(other), other.size());
    ASSERT_EQ(stale.size(), readBytes(path).size());
    folder.write("quorbase.txt", stale);
    base.takeIn();
    EXPECT_EQ(lines.count(), 2);
    for (int i = 0; i < lines.count(); ++i)
        EXPECT_NE(lines.line(i), drawn[0]);
}

// What a window put in is no credit against what it draws later: a question it imported, then
// drew, stays out when an editor that read the base between the two saves it.
TEST(TakingIn, WithoutAHistoryAQuestionAddedThenDrawnHereStaysOut)
{
    ScratchFolder folder;
    const std::string path = folder.file("quorbase.txt");
    folder.write("quorbase.txt", numberedLines(4, "q"));
    fs::create_directory(folder.path() / "quorbase.txt.history");
    MemoryLineList lines;
    BaseFile base(lines);
    base.load(path);
    const Line added = "an added question [answer]";
    ASSERT_EQ(base.addQuestions({added}), std::vector{BaseFile::Addition::Added});
    const std::string stale = readBytes(path);
    const std::vector<Line> drawn =
        base.change([&](LineList &list) { list.remove(list.count() - 1); });
    ASSERT_EQ(drawn, std::vector{added});
    folder.write("quorbase.txt", stale);
    base.takeIn();
    EXPECT_EQ(lines.count(), 4);
    for (int i = 0; i < lines.count(); ++i)
        EXPECT_NE(lines.line(i), added);
}

} // namespace
