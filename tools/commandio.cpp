// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/commandio.h"

#include "files/sourcefile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

void printError(const std::string &message)
{
    std::fprintf(stderr, "quizbase: %s\n", message.c_str());
}

namespace {

// No name, or the name "-", means standard input.
bool isStandardInput(const std::optional<std::string> &file)
{
    return !file || *file == "-";
}

std::string inputName(const std::optional<std::string> &file)
{
    return isStandardInput(file) ? std::string("standard input") : "\"" + *file + "\"";
}

// What `read` gives, or nothing where the input cannot be read, with why said.
template <typename Result, typename Read>
std::optional<Result> readSaying(const std::optional<std::string> &file, Read read)
{
    // ESourceRefused is caught first because its own text says why the source was refused; any
    // other failure is reported by its system reason.
    try {
        return read();
    } catch (const ESourceRefused &refusal) {
        printError("cannot read " + inputName(file) + ": " + refusal.what());
    } catch (const Exception &failure) {
        printError("cannot read " + inputName(file) + ": " + failure.systemReason());
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> readInput(const std::optional<std::string> &file)
{
    return readSaying<std::string>(
        file, [&] { return isStandardInput(file) ? readSourceStream(0) : readSourceFile(*file); });
}

int writeStdout(std::string_view bytes)
{
    // The flush is checked too, since a write error held in the buffer shows only when it is
    // flushed.
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
        std::fflush(stdout) != 0) {
        printError("cannot write standard output: " + systemErrorText(errno, Language::English));
        return exitProblems;
    }
    return 0;
}

namespace {

// What a SIGBUS says: the only cause here is a mapped source cut short while it was read.
char cutShortMessage[512];
// The message is prepared in a fixed buffer ahead of time, because the handler may only call
// functions such as write and _exit.
std::size_t cutShortLength = 0;
struct sigaction previousBusAction = {};

// Runs on SIGBUS, which a mapped file cut short raises on reading. It writes the prepared message
// and ends at once with exitUsage.
extern "C" void sourceCutShort(int)
{
    [[maybe_unused]] const ssize_t said = ::write(2, cutShortMessage, cutShortLength);
    ::_exit(exitUsage);
}

} // namespace

// Installs the handler and keeps the previous action, for the destructor to put back.
SourceInput::SourceInput(MappedSource mapped) : m_mapped(std::move(mapped))
{
    struct sigaction action = {};
    action.sa_handler = sourceCutShort;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &previousBusAction);
}

SourceInput::SourceInput(std::string bytes) : m_read(std::move(bytes)) {}

SourceInput::~SourceInput()
{
    // Only a mapped input installed the handler, so only it restores the previous action.
    if (!m_read)
        ::sigaction(SIGBUS, &previousBusAction, nullptr);
}

std::unique_ptr<SourceInput> readSourceInput(const std::optional<std::string> &file)
{
    if (isStandardInput(file)) {
        std::optional<std::string> bytes = readInput(file);
        return bytes ? std::make_unique<SourceInput>(std::move(*bytes)) : nullptr;
    }
    // The message is built before the mapping, so the handler has it ready from the first read
    // onward.
    const std::string said = "quizbase: cannot read " + inputName(file) +
                             ": it was cut short while it was read; nothing added\n";
    // A message longer than the buffer is cut to its 512 bytes.
    cutShortLength = std::min(said.size(), sizeof cutShortMessage);
    std::memcpy(cutShortMessage, said.data(), cutShortLength);
    std::optional<MappedSource> mapped =
        readSaying<MappedSource>(file, [&] { return mapSourceFile(*file); });
    return mapped ? std::make_unique<SourceInput>(std::move(*mapped)) : nullptr;
}
