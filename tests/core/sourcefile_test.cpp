// SPDX-License-Identifier: GPL-3.0-or-later
// A source read whole: what is no file of text, or more than a source may take, is refused
// before a byte is read, with what it is; a reading can be given up; a stream stops at its limit.

#include "files/sourcefile.h"
#include "files/writing.h"
#include "lines/stopping.h"
#include "support/scratchfolder.h"

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

struct RefusalCase
{
    const char *name;
    std::function<void(const std::string &path)> make;
    ESourceRefused::Reason reason;
    ESourceRefused::Kind kind;
    const char *message;
};

std::ostream &operator<<(std::ostream &out, const RefusalCase &row)
{
    return out << row.name;
}

const RefusalCase refusalCases[] = {
    {"Fifo", [](const std::string &path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
     ESourceRefused::Reason::NotAFile, ESourceRefused::Kind::Fifo, "not a regular file (a FIFO)"},
    {"DeviceThatNeverEnds",
     [](const std::string &path) { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); },
     ESourceRefused::Reason::NotAFile, ESourceRefused::Kind::Device,
     "not a regular file (a device)"},
    {"Folder", [](const std::string &path) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); },
     ESourceRefused::Reason::NotAFile, ESourceRefused::Kind::Folder,
     "not a regular file (a folder)"},
    // Sparse: it says its size and costs no disk.
    {"LargerThanASourceMayTake",
     [](const std::string &path) {
         const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::ftruncate(fd, off_t(largestSource() + 1)), 0);
         ::close(fd);
     },
     ESourceRefused::Reason::TooLarge, ESourceRefused::Kind::Other, nullptr},
};

class SourceRefusals : public testing::TestWithParam<RefusalCase>
{
};

TEST_P(SourceRefusals, AreMadeBeforeAByteIsRead)
{
    const RefusalCase &row = GetParam();
    ScratchFolder folder;
    const std::string path = folder.file("source");
    row.make(path);
    for (const int way : {0, 1, 2}) {
        SCOPED_TRACE(way == 0 ? "checkSource" : way == 1 ? "readSourceFile" : "mapSourceFile");
        try {
            if (way == 0)
                checkSource(path);
            else if (way == 1)
                readSourceFile(path);
            else
                mapSourceFile(path);
            ADD_FAILURE() << "not refused";
        } catch (const ESourceRefused &refusal) {
            EXPECT_EQ(refusal.reason(), row.reason);
            EXPECT_EQ(refusal.kind(), row.kind);
            if (row.message) {
                EXPECT_STREQ(refusal.what(), row.message);
            }
            if (row.reason == ESourceRefused::Reason::TooLarge) {
                EXPECT_EQ(refusal.size(), largestSource() + 1);
                EXPECT_EQ(refusal.limit(), largestSource());
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, SourceRefusals, testing::ValuesIn(refusalCases),
                         [](const auto &info) { return std::string(info.param.name); });

// An import holds its source several times over: a source may take an eighth of the memory, and
// less where the process may have less.
TEST(SourceFile, MayTakeAnEighthOfTheMemory)
{
    const std::uint64_t memory =
        std::uint64_t(::sysconf(_SC_PHYS_PAGES)) * std::uint64_t(::sysconf(_SC_PAGESIZE));
    struct rlimit limit = {};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &limit), 0);
    const std::uint64_t allowed =
        limit.rlim_cur == RLIM_INFINITY ? memory : std::min<std::uint64_t>(memory, limit.rlim_cur);
    EXPECT_EQ(largestSource(), allowed / 8);
}

TEST(SourceFile, IsReadWholeAsItIs)
{
    ScratchFolder folder;
    std::string bytes;
    for (int i = 0; bytes.size() < 3 * 1024 * 1024; ++i)
        bytes += "line " + std::to_string(i) + "\r\n\0\r"[i % 4];
    folder.write("source", bytes);
    EXPECT_EQ(readSourceFile(folder.file("source")), bytes);
    EXPECT_THROW(readSourceFile(folder.file("missing")), EFOpenError);
}

// A mapped source reads as the file, however its memory is let go and whatever the pieces'
// bounds: letting go loses no byte, only the memory until the bytes are read again.
TEST(SourceFile, MappedReadsAsTheFileAfterItsMemoryIsLetGo)
{
    ScratchFolder folder;
    std::string bytes;
    for (int i = 0; bytes.size() < 3 * 1024 * 1024 + 123; ++i)
        bytes += "line " + std::to_string(i) + "\r\n\0\r"[i % 4];
    folder.write("source", bytes);
    const MappedSource mapped = mapSourceFile(folder.file("source"));
    EXPECT_EQ(mapped.bytes(), bytes);
    for (const auto &[from, to] :
         std::vector<std::pair<std::size_t, std::size_t>>{{0, 1},
                                                          {1, 5000},
                                                          {4096, 3 * 4096},
                                                          {0, bytes.size()},
                                                          {bytes.size() - 7, bytes.size()}}) {
        mapped.letGo(from, to);
        ASSERT_EQ(mapped.bytes(), bytes) << "after letting go of " << from << " to " << to;
    }
    folder.write("empty", "");
    EXPECT_TRUE(mapSourceFile(folder.file("empty")).bytes().empty());
    EXPECT_THROW(mapSourceFile(folder.file("missing")), EFOpenError);
}

TEST(SourceFile, AReadingAskedToStopGivesUp)
{
    ScratchFolder folder;
    folder.write("source", std::string(3 * 1024 * 1024, 'x'));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(readSourceFile(folder.file("source"), stop.get_token()), Stopped);
}

// Standard input from a pipe has no size to judge by: it is read up to the limit and no further.
TEST(SourceFile, AStreamIsReadNoFurtherThanAsked)
{
    // The writer learns that the reader is done by a failed write, not by a signal.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::thread writer([&] {
        const std::string piece(4096, 'z');
        // Until the reader closes its end.
        while (::write(ends[1], piece.data(), piece.size()) > 0) {
        }
        ::close(ends[1]);
    });
    std::string bytes;
    readToEnd(ends[0], bytes, 100'000);
    ::close(ends[0]);
    writer.join();
    std::signal(SIGPIPE, previous);
    EXPECT_EQ(bytes, std::string(100'000, 'z'));
}

} // namespace
