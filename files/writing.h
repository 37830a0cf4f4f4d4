// What every way of writing a file here shares: large writes gathered from small pieces, each
// failure thrown, and the faults that tests inject into them.
// The on-disk protocol, its files, steps and what a kill leaves: files/PROTOCOL.md.
#pragma once

#include "files/savefile.h"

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

// The faults the tests asked for; none outside tests.
const SaveFaults &injectedSaveFaults();

// Gathers small pieces into large writes at the file's current offset; a write that fails, or
// ends short, throws EWriteError. A test's injected faults apply to the new content or to the
// copy of the old content kept aside; putting old content back is never failed on purpose.
class StagedWriter
{
public:
    enum class Faults { NewContent, OldContentCopy, None };
    explicit StagedWriter(int fd, Faults faults = Faults::NewContent);

    void write(std::string_view piece);
    // Writes what is staged.
    void flush();
    // Writes what is staged and flushes the file to disk; a test's injected flush fault for the
    // same content applies.
    void flushToDisk();
    std::size_t written() const { return m_written; }

private:
    void writeThrough(std::string_view bytes);

    int m_fd;
    std::size_t m_failAfter = SaveFaults::never;
    bool m_failAtFlush = false;
    std::string m_staged;
    std::size_t m_written = 0;
};

// Reads `size` bytes of an open file, from `start` on, into `write`, in large pieces; throws
// EReadError when the file ends early or a read fails.
void copyFrom(int fd, off_t start, off_t size, StagedWriter &write);

// A rename or a new name in a folder is on disk only once the folder is.
void flushFolder(const std::string &folder);
