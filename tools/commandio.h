// SPDX-License-Identifier: GPL-3.0-or-later
// What every quizbase command shares: its exit codes, its way of saying what went wrong, reading
// its input and writing its standard output, all as bytes.
#pragma once

#include "files/sourcefile.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// 0: done; 1: done in part, or output that could not be written; 2: bad usage or input that
// cannot be read (nothing done).
constexpr int exitProblems = 1;
constexpr int exitUsage = 2;

struct UsageError
{
    std::string message;
};

// "quizbase: MESSAGE" on standard error.
void printError(const std::string &message);

// The whole of the file, or of standard input where none is given or it is "-", as it is: a
// text-mode read could change line ends. Says why and gives nothing where it cannot be read, is
// no regular file (a FIFO, a device: standard input may be a pipe) or holds more than a source
// may take.
std::optional<std::string> readInput(const std::optional<std::string> &file);

// The same for a source read once from start to end: a file is mapped (files/sourcefile.h), not
// copied; standard input is read whole. While an input is held, a file cut short under it ends
// the command with that said, rather than with a crash; nothing has been written by then.
class SourceInput
{
public:
    SourceInput(MappedSource mapped);
    SourceInput(std::string bytes);
    ~SourceInput();
    SourceInput(const SourceInput &) = delete;
    SourceInput &operator=(const SourceInput &) = delete;

    std::string_view bytes() const { return m_read ? std::string_view(*m_read) : m_mapped.bytes(); }
    // Lets the memory of bytes read go, where the source is mapped.
    void passed(std::size_t from, std::size_t to) const { m_mapped.letGo(from, to); }

private:
    MappedSource m_mapped;
    std::optional<std::string> m_read;
};
std::unique_ptr<SourceInput> readSourceInput(const std::optional<std::string> &file);

// A full disk or a closed pipe is a failure like any other: the caller's script must not go on
// with half a base. Says so and gives exitProblems; 0 once written.
int writeStdout(std::string_view bytes);
