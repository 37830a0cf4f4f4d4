// SPDX-License-Identifier: GPL-3.0-or-later
// What every way of reading and writing a file here shares: opening without waiting, whole
// reads, large writes gathered from small pieces, each failure thrown with the system's reason.
// The on-disk protocol, its files, steps and what a kill leaves: files/PROTOCOL.md.
#pragma once

#include <cstddef>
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

// A rename or a new name in a folder is on disk only once the folder is.
void flushFolder(const std::string &folder);
