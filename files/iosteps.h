// Every step by which this program changes a file on disk, or locks one, goes through here: a
// write, a flush to disk (of a file or of a folder), a rename, a truncation, a new name, a lock.
// Tests watch the steps of an operation in order, and may make any one of them fail as the
// system would; outside tests each is the system call itself.
// The on-disk protocol, its files, steps and what a kill leaves: files/PROTOCOL.md.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

struct flock;

enum class IoStep { Write, SyncFile, SyncFolder, Rename, Truncate, Link, Lock };

struct IoCall
{
    IoStep step;
    int fd = -1;            // the file or folder the step works on, where it has one open
    std::string_view path;  // the name it works on, where it has one; a rename's source
    std::string_view other; // a rename's or a new name's target
};

namespace io {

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
// fcntl(fd, command, range) for a lock; EINVAL, EAGAIN and EACCES as fcntl gives them.
int lock(int fd, int command, struct flock *range);

} // namespace io

// Called before each step with what it is about to do; a step it answers false for fails with
// EIO (a lock with EAGAIN, as if others held it) without being made. Empty: no watching.
using IoObserver = std::function<bool(const IoCall &)>;
void setIoObserverForTesting(IoObserver observer);
