// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/writing.h"

#include "files/iosteps.h"
#include "lines/failures.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The stage holds at most 1 MiB: pieces gather until the next would pass it, and then the staged
// bytes go out in one write.
constexpr std::size_t stageSize = std::size_t(1) << 20;

} // namespace

FileDescriptor::~FileDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

StagedWriter::StagedWriter(int fd) : m_fd(fd)
{
    m_staged.reserve(stageSize);
}

void StagedWriter::write(std::string_view piece)
{
    // Example: with 1000 bytes staged, a 2 MiB piece first sends the 1000 bytes and is then
    // written straight through, never copied into the stage; a piece that fits after the flush is
    // staged.
    if (m_staged.size() + piece.size() > stageSize) {
        flush();
        if (piece.size() > stageSize) {
            writeThrough(piece);
            return;
        }
    }
    m_staged += piece;
}

void StagedWriter::flush()
{
    writeThrough(m_staged);
    m_staged.clear();
}

void StagedWriter::flushToDisk()
{
    // The staged bytes must reach the file before fsync, or the sync would leave them out.
    flush();
    if (io::fsync(m_fd) != 0)
        throw EWriteError(errno);
}

void StagedWriter::writeThrough(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = io::write(m_fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 makes no progress; it is thrown as ENOSPC so the loop cannot spin
        // on it.
        if (n <= 0)
            throw EWriteError(n < 0 ? errno : ENOSPC);
        bytes.remove_prefix(std::size_t(n));
        m_written += std::size_t(n);
    }
}

int openNoWait(const std::string &path, int flags, mode_t mode)
{
    for (;;) {
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
        if (fd >= 0 || errno != EINTR)
            return fd;
    }
}

std::size_t readAt(int fd, char *into, std::size_t size, off_t offset)
{
    bool seekable = true;
    return readSome(fd, into, size, offset, seekable);
}

std::size_t readSome(int fd, char *into, std::size_t size, off_t offset, bool &seekable)
{
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = seekable ? ::pread(fd, into + done, size - done, offset + off_t(done))
                             : ::read(fd, into + done, size - done);
        // ESPIPE from pread means the file has no offsets; from then on plain read is used, and
        // `seekable` stays false for the caller's later calls too.
        if (n < 0 && errno == ESPIPE && seekable) {
            seekable = false;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EReadError(errno);
        if (n == 0)
            break;
        done += std::size_t(n);
    }
    return done;
}

std::size_t sizeToExpect(int fd)
{
    struct stat info = {};
    // Anything but a regular file, or one that reports no size, gives 0, and readToEnd then reads
    // it by growing.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0)
        return 0;
    return std::size_t(info.st_size);
}

void flushFolder(const std::string &folder)
{
    io::syncFolder(folder);
}
