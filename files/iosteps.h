// SPDX-License-Identifier: GPL-3.0-or-later
// Every step by which this program changes a file on disk, or locks one, goes through here: a
// new file (a temporary one, or a history made whole through one), a write, a flush to disk (of
// a file or of a folder), a rename, a truncation, a new name, a removal, a lock, a new folder.
// Tests watch the steps of an operation in order, and may make any one of them fail as the
// system would; outside tests each is the system call itself.
// The on-disk protocol, its files, steps and what a kill leaves: files/PROTOCOL.md.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

struct flock;

enum class IoStep {
    Create,
    Write,
    SyncFile,
    SyncFolder,
    Rename,
    Truncate,
    Link,
    Remove,
    Lock,
    MakeFolder
};

struct IoCall
{
    IoStep step;
    int fd = -1;            // the file or folder the step works on, where it has one open
    std::string_view path;  // the name it works on, where it has one; a rename's source
    std::string_view other; // a rename's or a new name's target
    std::size_t size = 0;   // a write's byte count
};

namespace io {

// mkstemp(pattern): makes and opens a new file, its name made from the pattern's XXXXXX.
int makeTemporary(std::string &pattern);
// Each returns what the system call returns, with errno set as it sets it.
ssize_t write(int fd, const void *bytes, size_t size);
int fsync(int fd);
// Flushes the folder's entries (a rename, a new name) to disk; -1 when it cannot be opened.
int syncFolder(const std::string &folder);
int rename(const std::string &from, const std::string &to);
// Renames only where nothing is at `to` yet: EEXIST otherwise.
int renameNoReplace(const std::string &from, const std::string &to);
int ftruncate(int fd, off_t size);
int link(const std::string &from, const std::string &to);
// unlink(path): removes a name.
int remove(const std::string &path);
// fcntl(fd, command, range) for a lock; EINVAL, EAGAIN and EACCES as fcntl gives them.
int lock(int fd, int command, struct flock *range);
// mkdir(path, mode): one new folder, its parent already there.
int makeFolder(const std::string &path, mode_t mode);

} // namespace io

// A test's answer to a step: true lets it go ahead; false fails it without making it, with EIO
// (a lock with EAGAIN, as if others held it); `failing` with the reason given. A write may be
// let through only in part, as a disk that fills up lets it: it then writes that many bytes and
// says so, and the writer asks again for the rest.
struct IoAnswer
{
    IoAnswer(bool proceed) : error(proceed ? 0 : usualFailure) {}
    static IoAnswer failing(int error);
    static IoAnswer shortWrite(std::size_t bytes);

    static constexpr int usualFailure = -1;
    int error = 0; // 0: go ahead
    std::optional<std::size_t> bytesLetThrough;
};

// Called before each step with what it is about to do. Empty: no watching.
using IoObserver = std::function<IoAnswer(const IoCall &)>;
void setIoObserverForTesting(IoObserver observer);
