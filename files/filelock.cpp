// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/filelock.h"

#include "files/iosteps.h"
#include "files/writing.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

std::int64_t nanoseconds(const struct timespec &time)
{
    return std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

enum class LockResult { Locked, HeldByOthers, Unsupported };

// Open-file-description locks belong to the open file, not the process: closing another
// descriptor of the same file does not drop them, and two windows in one process keep off each
// other. Where the kernel or the file system has none, the classic process locks do.
#ifdef F_OFD_SETLK
std::atomic<bool> openFileLocks = true;
#endif

LockResult tryLock(int fd, short type)
{
    struct flock range = {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 0; // the whole file, however long it grows
    for (;;) {
#ifdef F_OFD_SETLK
        const int command = openFileLocks ? F_OFD_SETLK : F_SETLK;
#else
        const int command = F_SETLK;
#endif
        if (io::lock(fd, command, &range) == 0)
            return LockResult::Locked;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EACCES)
            return LockResult::HeldByOthers;
#ifdef F_OFD_SETLK
        if (errno == EINVAL && command == F_OFD_SETLK) {
            openFileLocks = false;
            continue;
        }
#endif
        // A file system that keeps no locks at all (ENOLCK, EOPNOTSUPP): the file is worked on
        // unlocked, as it would be without this program's care.
        return LockResult::Unsupported;
    }
}

} // namespace

FileStamp FileStamp::of(const struct stat &info)
{
    return {info.st_dev, info.st_ino, info.st_size, nanoseconds(info.st_mtim)};
}

LockedFile::LockedFile(const std::string &path, const LockWait &wait)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + wait.limit;
    bool told = false;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        // Non-blocking, so that opening a FIFO returns at once and is then refused.
        int fd = openNoWait(path, O_RDWR);
        bool writable = fd >= 0;
        if (fd < 0 && errno != ENOENT && errno != ENOTDIR)
            fd = openNoWait(path, O_RDONLY);
        if (fd < 0) {
            m_error = errno;
            m_outcome = errno == ENOENT || errno == ENOTDIR ? Outcome::Missing : Outcome::Refused;
            return;
        }
        // Root may read anything; a file without a read bit is still meant to stay unread.
        struct stat info = {};
        const bool measured = ::fstat(fd, &info) == 0;
        if (!measured || !S_ISREG(info.st_mode) || (info.st_mode & 0444) == 0) {
            m_error = measured ? 0 : errno;
            ::close(fd);
            m_outcome = Outcome::Refused;
            return;
        }

        const LockResult result = tryLock(fd, writable ? F_WRLCK : F_RDLCK);
        if (result == LockResult::HeldByOthers) {
            ::close(fd);
            if (Clock::now() >= deadline) {
                m_outcome = Outcome::Busy;
                return;
            }
            if (!told && wait.started)
                wait.started();
            told = true;
            std::this_thread::sleep_for(pause);
            if (wait.stillWanted && !wait.stillWanted()) {
                m_outcome = Outcome::GivenUp;
                return;
            }
            pause = std::min(pause * 2, std::chrono::milliseconds(20));
            continue;
        }

        // The file locked must still be the one the path names: a writer that renamed its new
        // file into place meanwhile left this one behind, and its content is history.
        struct stat named = {};
        if (::stat(path.c_str(), &named) != 0 || named.st_dev != info.st_dev ||
            named.st_ino != info.st_ino) {
            ::close(fd);
            if (Clock::now() >= deadline) {
                m_outcome = Outcome::Busy;
                return;
            }
            continue;
        }
        m_target = realPath(path);
        m_fd = fd;
        m_writable = writable;
        m_info = info;
        m_outcome = Outcome::Locked;
        return;
    }
}

std::string realPath(const std::string &path)
{
    std::error_code error;
    const auto target = std::filesystem::weakly_canonical(path, error);
    return error ? path : target.string();
}

LockedFile::~LockedFile()
{
    // Closing the descriptor lets go of the lock.
    if (m_fd >= 0)
        ::close(m_fd);
}

void lockNewFile(int fd)
{
    tryLock(fd, F_WRLCK);
}

bool lockIfFree(int fd)
{
    return tryLock(fd, F_WRLCK) == LockResult::Locked;
}
