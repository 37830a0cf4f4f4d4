// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/iosteps.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Set only through setIoObserverForTesting. While it is empty, ask lets every step go ahead.
IoObserver observerForTesting;

IoAnswer ask(const IoCall &call)
{
    return observerForTesting ? observerForTesting(call) : IoAnswer(true);
}

// Whether the answer lets the step go ahead; sets errno as a failing system call would when it
// does not.
bool goesAhead(const IoAnswer &answer, int usualFailure)
{
    if (answer.error == 0)
        return true;
    // The sentinel becomes the step's own usual error (EIO, or EAGAIN for a lock, EACCES for a new
    // folder); any other error is passed on as errno.
    errno = answer.error == IoAnswer::usualFailure ? usualFailure : answer.error;
    return false;
}

bool allowed(const IoCall &call, int usualFailure = EIO)
{
    return goesAhead(ask(call), usualFailure);
}

} // namespace

IoAnswer IoAnswer::failing(int error)
{
    // Starts from a refusal, then swaps in the given reason; an error of 0 would let the step go
    // ahead instead.
    IoAnswer answer(false);
    answer.error = error;
    return answer;
}

IoAnswer IoAnswer::shortWrite(std::size_t bytes)
{
    IoAnswer answer(true);
    answer.bytesLetThrough = bytes;
    return answer;
}

void setIoObserverForTesting(IoObserver observer)
{
    observerForTesting = std::move(observer);
}

namespace io {

int makeTemporary(std::string &pattern)
{
    // The observer is asked while the pattern still holds its XXXXXX, before mkstemp fills in the
    // name.
    if (!allowed({IoStep::Create, -1, pattern, {}}))
        return -1;
    return ::mkstemp(pattern.data());
}

ssize_t write(int fd, const void *bytes, size_t size)
{
    const IoAnswer answer = ask({IoStep::Write, fd, {}, {}, size});
    if (!goesAhead(answer, EIO))
        return -1;
    // A short-write answer caps the count. For a 100-byte write let through 40, the system writes
    // 40 and returns 40, and the caller asks again for the rest; a cap above `size` writes `size`.
    return ::write(fd, bytes, std::min(size, answer.bytesLetThrough.value_or(size)));
}

int fsync(int fd)
{
    if (!allowed({IoStep::SyncFile, fd, {}, {}}))
        return -1;
    return ::fsync(fd);
}

int syncFolder(const std::string &folder)
{
    const std::string name = folder.empty() ? "." : folder;
    // Opened before the observer is asked, so the call carries a real descriptor. When the open
    // fails, the observer is never asked.
    const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const int result = allowed({IoStep::SyncFolder, fd, name, {}}) ? ::fsync(fd) : -1;
    // errno is saved across close, so the caller sees the error from the observer's refusal or
    // from fsync.
    const int error = errno;
    ::close(fd);
    errno = error;
    return result;
}

int rename(const std::string &from, const std::string &to)
{
    if (!allowed({IoStep::Rename, -1, from, to}))
        return -1;
    return ::rename(from.c_str(), to.c_str());
}

int renameNoReplace(const std::string &from, const std::string &to)
{
    // The observer sees this as a plain Rename step, the same as rename().
    if (!allowed({IoStep::Rename, -1, from, to}))
        return -1;
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
}

int ftruncate(int fd, off_t size)
{
    if (!allowed({IoStep::Truncate, fd, {}, {}}))
        return -1;
    return ::ftruncate(fd, size);
}

int link(const std::string &from, const std::string &to)
{
    if (!allowed({IoStep::Link, -1, from, to}))
        return -1;
    return ::link(from.c_str(), to.c_str());
}

int remove(const std::string &path)
{
    if (!allowed({IoStep::Remove, -1, path, {}}))
        return -1;
    return ::unlink(path.c_str());
}

int lock(int fd, int command, struct flock *range)
{
    if (!allowed({IoStep::Lock, fd, {}, {}}, EAGAIN))
        return -1;
    return ::fcntl(fd, command, range);
}

int makeFolder(const std::string &path, mode_t mode)
{
    if (!allowed({IoStep::MakeFolder, -1, path, {}}, EACCES))
        return -1;
    return ::mkdir(path.c_str(), mode);
}

} // namespace io
