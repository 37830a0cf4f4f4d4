// SPDX-License-Identifier: GPL-3.0-or-later
// What every way of reading and writing a file here shares: opening without waiting, whole
// reads, large writes gathered from small pieces, each failure thrown with the system's reason.
// The on-disk protocol, its files, steps and what a kill leaves: files/PROTOCOL.md.
#pragma once

#include "lines/hugepages.h"
#include "lines/stopping.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <stop_token>
#include <string>
#include <string_view>
#include <sys/types.h>

// An open file, closed when it goes.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }
    // Hands the descriptor over, no more to be closed here.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// Gathers small pieces into large writes at the file's current offset; a write that fails, or
// writes nothing (a full disk), throws EWriteError.
class StagedWriter
{
public:
    explicit StagedWriter(int fd);

    void write(std::string_view piece);
    // Writes what is staged.
    void flush();
    // Writes what is staged and flushes the file to disk.
    void flushToDisk();
    std::size_t written() const { return m_written; }

private:
    void writeThrough(std::string_view bytes);

    int m_fd;
    std::string m_staged;
    std::size_t m_written = 0;
};

// Opens the file, never waiting on it (a FIFO is opened at once, and refused by its caller),
// never handing the descriptor to a program started later; -1 with errno where it cannot.
int openNoWait(const std::string &path, int flags, mode_t mode = 0666);

// Reads up to `size` bytes at `offset` into `into`, as many reads as it takes; fewer only where
// the file ends. Throws EReadError where a read fails.
std::size_t readAt(int fd, char *into, std::size_t size, off_t offset);

// Reads up to `size` bytes into `into` where the file stands: at `offset` in a file that has
// offsets, as they come in one that has none (a pipe, a terminal), where `seekable` turns false
// for good. Fewer only where the file ends; throws EReadError where a read fails.
std::size_t readSome(int fd, char *into, std::size_t size, off_t offset, bool &seekable);

// The size the file says it has, for a first read of it whole; 0 where it says none (a pipe, a
// file of the kernel's).
std::size_t sizeToExpect(int fd);

// The whole file from its start into `bytes` (a std::string, or the TextStore a base is read
// into unfilled), or its first `most` bytes where it holds more: sized by what the file says, and
// grown where it grew since or says nothing (a pipe, standard input, a file of the kernel's).
// The descriptor's own offset is left alone where the file has offsets. Throws EReadError.
// Where `stop` may be asked for, the file is read in pieces and the reading given up (Stopped)
// between them.
template <typename Bytes>
void readToEnd(int fd, Bytes &bytes, std::size_t most = std::numeric_limits<std::size_t>::max(),
               const std::stop_token &stop = {})
{
    bool seekable = true;
    const std::size_t expected = std::min(sizeToExpect(fd), most);
    const std::size_t piece = stop.stop_possible() ? std::size_t(1) << 20 : expected;
    // Grown a piece at a time: a string fills what it grows by, which for a large file takes long
    // enough to be worth a look at the token.
    bytes.reserve(expected);
    // A large source's fresh memory is taken in huge pages where the kernel has them: a page
    // fault for every 4 kB of 200 MB costs more than reading them.
    adviseHugePages(bytes.data(), bytes.capacity());
    std::size_t done = 0;
    while (done < expected) {
        stopIfAsked(stop);
        const std::size_t wanted = std::min(piece, expected - done);
        bytes.resize(done + wanted);
        const std::size_t n = readSome(fd, bytes.data() + done, wanted, off_t(done), seekable);
        done += n;
        if (n < wanted)
            break;
    }
    bytes.resize(done);
    // Past what the file said, in pieces: most files end where they said, and the store is not
    // grown for nothing.
    char more[65536];
    while (bytes.size() < most) {
        stopIfAsked(stop);
        const std::size_t n = readSome(fd, more, std::min(sizeof more, most - bytes.size()),
                                       off_t(bytes.size()), seekable);
        if (n == 0)
            break;
        bytes.append(std::string_view(more, n));
    }
}

// A rename or a new name in a folder is on disk only once the folder is.
void flushFolder(const std::string &folder);
