// SPDX-License-Identifier: GPL-3.0-or-later
// A file read whole as a source: questions to import, a quiz to print, quizbase's input. A name
// can stand for what never ends (/dev/zero), never begins (a FIFO nobody writes) or holds more
// than memory: each is refused before it is read, with what it is, instead of holding the
// program or growing it until the system ends it.
#pragma once

#include "lines/failures.h"

#include <cstdint>
#include <stop_token>
#include <string>

// A source refused before it was read: no regular file, or more than largestSource() bytes. Its
// message, in English, says why and leaves the file's name to the caller.
class ESourceRefused : public Exception
{
public:
    enum class Reason { NotAFile, TooLarge };
    // What a file that is no regular file is instead, to name it in a message.
    enum class Kind { Folder, Fifo, Device, Socket, Other };

    static ESourceRefused notAFile(Kind kind);
    // `size`: the file's size; 0 where it is not known (a stream that went on past the limit).
    static ESourceRefused tooLarge(std::uint64_t size, std::uint64_t limit);

    Reason reason() const { return m_reason; }
    Kind kind() const { return m_kind; }
    std::uint64_t size() const { return m_size; }
    std::uint64_t limit() const { return m_limit; }

private:
    ESourceRefused(const std::string &message, Reason reason, Kind kind, std::uint64_t size,
                   std::uint64_t limit)
        : Exception(message), m_reason(reason), m_kind(kind), m_size(size), m_limit(limit)
    {
    }

    Reason m_reason;
    Kind m_kind;
    std::uint64_t m_size;
    std::uint64_t m_limit;
};

// "a FIFO", "a character device" ...: English, for quizbase and the command line.
const char *kindName(ESourceRefused::Kind kind);
// "1,234.5 MB"
std::string megabytes(std::uint64_t bytes);

// The most bytes a source may hold: an eighth of the memory the process may have (the machine's,
// or less where a limit on its address space says so). An import holds a source several times
// over while it reads it (the bytes, the decoded text, the fields, the lines, the base's and the
// history's copies), and the window and the base need room beside it.
std::uint64_t largestSource();

// Refuses the file at `path`, before a byte of it is read, where it is no regular file or holds
// more than a source may; opens it without waiting. Throws EFOpenError where it cannot be opened,
// ESourceRefused.
void checkSource(const std::string &path);

// The file at `path`, whole: opened without waiting, refused as no regular file or as too large
// (by the size it says) before a byte is read, and refused too where it grew past the limit
// meanwhile. Where `stop` is asked for, the reading is given up (Stopped). Throws EFOpenError
// where it cannot be opened, EReadError, ESourceRefused.
std::string readSourceFile(const std::string &path, const std::stop_token &stop = {});

// A stream already open (standard input, which a shell may fill from a pipe), whole; refused as
// too large once it has given more than the limit.
std::string readSourceStream(int fd);

// A source file's bytes as the system caches them, mapped rather than copied: a large export is
// neither zeroed nor copied into fresh memory, and what has been read can be let go of while the
// rest is read. The file must not shrink while it is mapped: reading past its new end is a
// SIGBUS, which the command that maps it catches.
class MappedSource
{
public:
    MappedSource() = default;
    MappedSource(MappedSource &&other) noexcept;
    MappedSource &operator=(MappedSource &&other) noexcept;
    ~MappedSource();

    std::string_view bytes() const { return {m_data, m_size}; }
    // Bytes from `from` to `to` are not read again soon: their pages leave this process's memory
    // (the system keeps them cached, and reading them again brings them back).
    void letGo(std::size_t from, std::size_t to) const;

private:
    friend MappedSource mapSourceFile(const std::string &path);
    const char *m_data = nullptr;
    std::size_t m_size = 0;
};

// The file at `path` mapped, refused and failing as readSourceFile is and does.
MappedSource mapSourceFile(const std::string &path);
