// SPDX-License-Identifier: GPL-3.0-or-later
// A file that several windows, programs or hosts share, opened and locked whole for the time of
// one transaction on it. The locks are POSIX record locks: the kernel drops them when their
// process dies, so a killed window never blocks the others, and network file systems pass them
// on to their server, so hosts sharing a folder keep off each other too.
// The on-disk protocol, its files, steps and what a kill leaves: files/PROTOCOL.md.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/stat.h>

// Tells one version of a file from another without reading it: the file itself (a rename puts
// another in its place), its size and the time of its last write.
struct FileStamp
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedNs = 0;

    static FileStamp of(const struct stat &info);
    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};

// How long to wait for a lock another holds, what to do when the waiting starts, and, while it
// goes on, whether the user still wants to wait (a window keeps painting there, and offers to
// give up).
struct LockWait
{
    std::chrono::milliseconds limit{5000};
    std::function<void()> started = {};
    std::function<bool()> stillWanted = {};
};

class LockedFile
{
public:
    enum class Outcome {
        Locked,
        Missing, // nothing at the path, or its folder is gone
        Refused, // not a regular file, or not even readable
        Busy,    // others held their lock longer than the wait allowed
        GivenUp, // the user gave up waiting
    };

    // Opens the file at `path` (a symbolic link is followed) and locks it: for itself alone, or
    // where this process may not write the file, against writers only. Once it holds the lock, it
    // makes sure the path still names the file it locked, since a writer that renames a new file
    // into place leaves its waiters holding the old one.
    LockedFile(const std::string &path, const LockWait &wait);
    ~LockedFile();
    LockedFile(const LockedFile &) = delete;
    LockedFile &operator=(const LockedFile &) = delete;

    Outcome outcome() const { return m_outcome; }
    // Why it is Missing or Refused, where the system said so: errno, or 0.
    int error() const { return m_error; }
    int fd() const { return m_fd; }
    // Opened for writing too, and so locked against readers as well as writers.
    bool writable() const { return m_writable; }
    // The file as it is while locked.
    const struct stat &info() const { return m_info; }
    // Where the locked file really is: the path with its symbolic links followed.
    const std::string &target() const { return m_target; }

private:
    Outcome m_outcome = Outcome::Missing;
    int m_error = 0;
    int m_fd = -1;
    bool m_writable = false;
    struct stat m_info = {};
    std::string m_target;
};

// Where the bytes for `path` really go: the file its symbolic links lead to.
std::string realPath(const std::string &path);

// Locks a file that no one else can know of yet, such as a temporary file about to be renamed
// into place, so that others who open it after the rename wait for this process to let go.
void lockNewFile(int fd);
// Locks the open file for this process alone where no one holds a lock on it; false where
// someone does.
bool lockIfFree(int fd);
