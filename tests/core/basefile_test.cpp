// The base file as a record that others share: an unchanged file is not read again, a window
// waits for another's lock only so long, a killed holder lets go at once, and the lock holds
// across a symbolic link and across a writer that renames a new file into place.

#include "files/basefile.h"
#include "files/filelock.h"
#include "panes/failures.h"
#include "panes/memorylinelist.h"
#include "support/scratchfolder.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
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
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
    bool m_held = false;
};

TEST(TakingIn, AnUnchangedFileIsNotReadAgainAChangedOneIs)
{
    ScratchFolder folder;
    const std::string path = folder.file("quorbase.txt");
    const std::string bytes = numberedLines(100'000, "old"); // about 3 MB
    folder.write("quorbase.txt", bytes);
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
    EXPECT_LT(waited, std::chrono::seconds(5));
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
// window holding the old file: the window must notice, and work on the new one.
TEST(BaseLock, AWindowThatWaitedOnAFileRenamedAwayWorksOnItsSuccessor)
{
    ScratchFolder folder;
    const std::string path = folder.file("quorbase.txt");
    folder.write("quorbase.txt", numberedLines(5, "old"));
    MemoryLineList lines;
    BaseFile base(lines);
    base.load(path);

    const std::string next = numberedLines(4, "new");
    LockHolder writer(path, [&] {
        ::usleep(200'000); // the window is waiting by now
        folder.write(".next", next);
        fs::rename(folder.file(".next"), path);
    });
    ASSERT_TRUE(writer.held());
    std::string drawn;
    base.change([&](LineList &list) {
        drawn = list.line(0);
        list.remove(0);
    });
    writer.wait();
    EXPECT_EQ(drawn, "new question 0 [answer]");
    EXPECT_EQ(readBytes(path), next.substr(next.find('\n') + 1));
}

} // namespace
