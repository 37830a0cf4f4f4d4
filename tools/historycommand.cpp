// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/historycommand.h"

#include "bases/basename.h"
#include "bases/serverquestionbase.h"
#include "files/filelock.h"
#include "files/history.h"
#include "files/historyindex.h"
#include "files/savefile.h"
#include "files/writing.h"
#include "lines/failures.h"
#include "server/serverfailure.h"
#include "tools/commandio.h"
#include "tools/historytext.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Mode { List, Json, Check, Repair };

struct HistoryArguments
{
    Mode mode = Mode::List;
    std::string base;
};

HistoryArguments parseHistoryArguments(const std::vector<std::string_view> &args)
{
    HistoryArguments parsed;
    std::optional<std::string> base;
    bool modeGiven = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        std::optional<Mode> mode;
        if (arg == "--json")
            mode = Mode::Json;
        else if (arg == "--check")
            mode = Mode::Check;
        else if (arg == "--repair")
            mode = Mode::Repair;
        if (mode) {
            if (modeGiven && parsed.mode != *mode)
                throw UsageError{"--json, --check and --repair go one at a time"};
            parsed.mode = *mode;
            modeGiven = true;
            continue;
        }
        if (arg.starts_with("-") && arg != "-")
            throw UsageError{"unknown option \"" + std::string(arg) + "\" for history"};
        if (base)
            throw UsageError{"more than one file given"};
        base = std::string(arg);
    }
    // The history belongs to a base's file name: standard input has none.
    if (!base || *base == "-")
        throw UsageError{"history needs the base's file name"};
    parsed.base = *base;
    return parsed;
}

bool sameFile(const struct stat &a, int fd)
{
    struct stat other = {};
    return ::fstat(fd, &other) == 0 && S_ISREG(other.st_mode) && a.st_dev == other.st_dev &&
           a.st_ino == other.st_ino;
}

// The history's whole bytes; nothing where there is none (a base never drawn from, or one whose
// folder let no history be made). Says why and sets `failed` where it cannot be read.
std::optional<std::string> readHistory(const std::string &path, bool &failed)
{
    failed = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        printError("cannot read \"" + path + "\": " + systemErrorText(errno, Language::English));
        failed = true;
        return std::nullopt;
    }
    struct stat status = {};
    std::string bytes;
    int error = 0;
    if (::fstat(fd, &status) != 0) {
        error = errno;
    } else if (S_ISDIR(status.st_mode)) {
        error = EISDIR;
    } else if (!S_ISREG(status.st_mode)) {
        error = EINVAL; // a FIFO or a device would hang or never end
    } else {
        try {
            readToEnd(fd, bytes);
        } catch (const EReadError &failure) {
            error = failure.systemError();
        }
    }
    ::close(fd);
    if (error != 0) {
        printError("cannot read \"" + path + "\": " +
                   (error == EINVAL ? std::string("not a regular file") : systemErrorText(error, Language::English)));
        failed = true;
        return std::nullopt;
    }
    return bytes;
}

std::string plural(std::size_t count, const char *one, const char *many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::vector<HistoryEvent> eventsOf(const HistoryIndex &index)
{
    std::vector<HistoryEvent> events;
    events.reserve(index.size());
    for (std::size_t i = 0; i < index.size(); ++i) {
        HistoryEvent event{std::string(index.time(i)), std::string(index.user(i)),
                           std::string(index.host(i)), index.kind(i),
                           {},
                           index.id(i),
                           std::string(index.returns(i))};
        for (const std::string_view question : index.questions(i))
            event.questions.emplace_back(question);
        events.push_back(std::move(event));
    }
    return events;
}

// What is wrong with the history, a line each place, on standard error, the last one followed
// by `after`; the count of damaged places.
std::size_t reportDamage(const std::string &path, const HistoryIndex &index,
                         const std::string &after = {})
{
    const std::vector<HistoryIndex::Damage> &damage = index.damage();
    for (std::size_t i = 0; i < damage.size(); ++i)
        printError("\"" + path + "\":" + std::to_string(damage[i].line) + ": damaged: " +
                   plural(damage[i].length, "byte", "bytes") +
                   " that are no whole event, with whole events after them" +
                   (i + 1 == damage.size() ? after : std::string()));
    return damage.size();
}

// A name beside the history for what is set aside, new each time: nothing set aside before is
// ever written over.
std::string setAside(const std::string &path, const std::string &bytes)
{
    for (int attempt = 1;; ++attempt) {
        const std::string name =
            path + ".damaged" + (attempt == 1 ? std::string() : "-" + std::to_string(attempt));
        if (createFileIfAbsent(name, [&](const TextWriter &write) { write(bytes); }))
            return name;
    }
}

int repair(const std::string &base, const std::string &path)
{
    // Under the base's lock, as every writer of the history works: no window appends meanwhile.
    const LockedFile lock(base, LockWait{});
    if (lock.outcome() != LockedFile::Outcome::Locked) {
        printError("cannot lock \"" + base + "\"" +
                   (lock.error() ? std::string(": ") + systemErrorText(lock.error(), Language::English)
                                 : std::string(lock.outcome() == LockedFile::Outcome::Busy
                                                   ? ": others hold it"
                                                   : "")) +
                   "; nothing changed");
        return exitUsage;
    }
    bool failed = false;
    const std::optional<std::string> bytes = readHistory(path, failed);
    if (failed)
        return exitUsage;
    HistoryIndex index;
    if (!bytes || !HistoryIndex::parse(*bytes, index)) {
        printError(bytes ? "\"" + path + "\" is no quizgen history: nothing to repair there"
                         : "\"" + path + "\" does not exist: nothing to repair");
        return bytes ? exitUsage : 0;
    }
    if (index.damage().empty()) {
        std::printf("%s: whole, %s; nothing to repair\n", path.c_str(),
                    plural(index.size(), "event", "events").c_str());
        return 0;
    }
    reportDamage(path, index);
    // The whole events stay in the history byte for byte; the damage, and a torn tail after it,
    // go to the file beside it: together the two hold every byte the history held.
    const std::string_view all = index.bytes();
    const std::size_t headerLength =
        index.size() > 0 ? std::size_t(index.offset(0)) : std::size_t(index.damage()[0].offset);
    std::string whole(all.substr(0, std::min(headerLength, std::size_t(index.damage()[0].offset))));
    for (std::size_t i = 0; i < index.size(); ++i)
        whole += all.substr(std::size_t(index.offset(i)), std::size_t(index.length(i)));
    std::string damaged;
    for (const HistoryIndex::Damage &damage : index.damage())
        damaged += all.substr(std::size_t(damage.offset), std::size_t(damage.length));
    damaged += all.substr(std::size_t(index.wholeLength()));
    try {
        const std::string aside = setAside(path, damaged);
        saveFile(path, whole);
        std::printf("%s: set aside %s in %s; the history keeps its %s\n", path.c_str(),
                    plural(damaged.size(), "damaged byte", "damaged bytes").c_str(),
                    aside.c_str(), plural(index.size(), "whole event", "whole events").c_str());
    } catch (const Exception &failure) {
        printError(failure.messageWithReason(Language::English) + "; the history is as it was");
        return exitUsage;
    }
    return std::fflush(stdout) == 0 ? 0 : exitProblems;
}

// A server's history is whole by its transactions: nothing to check or repair there.
int serverHistory(const std::string &name, Mode mode)
{
    ServerQuestionBase base(name);
    std::vector<HistoryEvent> events;
    try {
        for (ListedHistoryEvent &listed : base.history())
            events.push_back(std::move(listed.event));
    } catch (const Exception &failure) {
        printError("cannot read the history of " + base.name() + ": " +
                   failure.messageWithReason(Language::English));
        const auto *server = dynamic_cast<const EServerFailure *>(&failure);
        return server && server->kind() == EServerFailure::Kind::NoRights ? exitProblems
                                                                           : exitUsage;
    }
    if (mode == Mode::Repair || mode == Mode::Check)
        return writeStdout(base.name() + ": whole, " + plural(events.size(), "event", "events") +
                           (mode == Mode::Repair ? "; nothing to repair\n" : "\n"));
    return writeStdout(mode == Mode::Json ? historyAsJson(events) : historyAsText(events));
}

} // namespace

int historyCommand(const std::vector<std::string_view> &args)
{
    HistoryArguments parsed;
    try {
        parsed = parseHistoryArguments(args);
    } catch (const UsageError &error) {
        printError(error.message + " (quizbase --help shows the usage)");
        return exitUsage;
    }
    const std::string &base = parsed.base;
    if (namesServerBase(base))
        return serverHistory(base, parsed.mode);
    const std::string path = historyPathFor(base);
    // The shell has emptied the file before quizbase started: say so rather than show nothing.
    struct stat status = {};
    for (const std::string &file : {base, path})
        if (::stat(file.c_str(), &status) == 0 && sameFile(status, 1)) {
            printError("standard output is \"" + file +
                       "\", which the shell has emptied before quizbase started");
            return exitUsage;
        }
    // No history is an empty one, but only beside a base: a name mistyped is no base at all.
    if (::stat(base.c_str(), &status) != 0) {
        printError("cannot read \"" + base + "\": " + systemErrorText(errno, Language::English));
        return exitUsage;
    }
    if (parsed.mode == Mode::Repair)
        return repair(base, path);

    // Never written, never locked: a window drawing meanwhile only appends, and an event it has
    // not finished is a torn tail, left out like any other.
    bool failed = false;
    const std::optional<std::string> bytes = readHistory(path, failed);
    if (failed)
        return exitUsage;
    HistoryIndex index;
    if (bytes && !HistoryIndex::parse(*bytes, index)) {
        printError("\"" + path +
                   "\" is no quizgen history: its first line is not \"quizgen history 1\" or "
                   "\"quizgen history 2\"");
        return exitUsage;
    }
    const std::string repairHint = "\"quizbase history --repair " + base + "\" sets it aside";
    const std::size_t damaged = reportDamage(
        path, index,
        parsed.mode == Mode::Check
            ? "; no question is drawn, returned or added until " + repairHint
            : " (the events after it are shown too); " + repairHint);
    if (bytes && index.wholeLength() < bytes->size())
        printError("\"" + path + "\": the last " +
                   plural(bytes->size() - index.wholeLength(), "byte is", "bytes are") +
                   " no whole event (a write cut short): left out");
    if (parsed.mode == Mode::Check) {
        // Named as the user named the base, unless a link leads elsewhere.
        std::error_code error;
        const std::string shown =
            std::filesystem::is_symlink(base, error) ? path : base + ".history";
        if (damaged == 0)
            return writeStdout(shown + ": whole, " + plural(index.size(), "event", "events") +
                               "\n");
        return exitProblems;
    }
    const std::vector<HistoryEvent> events = eventsOf(index);
    return writeStdout(parsed.mode == Mode::Json ? historyAsJson(events) : historyAsText(events));
}
