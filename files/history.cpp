// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/history.h"

#include "files/filelock.h"
#include "files/iosteps.h"
#include "files/writing.h"
#include "lines/checksum.h"
#include "lines/failures.h"

#include <cerrno>
#include <charconv>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view header = "quizgen history 1\n";
constexpr std::string_view eventMark = "event\t";
constexpr std::string_view endMark = "end\t";

// A name in a field of the event's first line: no tab or line break may end the field early.
std::string fieldText(std::string text)
{
    for (char &c : text)
        if (c == '\t' || c == '\n' || c == '\r' || c == '\0')
            c = ' ';
    return text.empty() ? std::string("?") : text;
}

std::string userName()
{
    if (const passwd *user = ::getpwuid(::geteuid()); user != nullptr && user->pw_name != nullptr)
        return user->pw_name;
    return "uid " + std::to_string(::geteuid());
}

std::string hostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return "?";
    return name;
}

std::string localTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    ::localtime_r(&now, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    std::string time = text;
    // ISO 8601 writes the offset as +03:00.
    if (time.size() >= 5)
        time.insert(time.size() - 2, ":");
    return time;
}

std::optional<HistoryKind> kindNamed(std::string_view name)
{
    for (const HistoryKind kind : {HistoryKind::Draw, HistoryKind::Return, HistoryKind::Import})
        if (name == historyKindName(kind))
            return kind;
    return std::nullopt;
}

// The next line of `bytes` from `at`, without its break; nothing where no break ends it.
std::optional<std::string_view> lineAt(std::string_view bytes, std::size_t &at)
{
    const std::size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos)
        return std::nullopt;
    const std::string_view line = bytes.substr(at, end - at);
    at = end + 1;
    return line;
}

std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> result;
    for (;;) {
        const std::size_t tab = line.find('\t');
        result.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos)
            return result;
        line.remove_prefix(tab + 1);
    }
}

// One whole event at `at`, which moves past it; nothing where it is not whole or no event.
std::optional<HistoryEvent> eventAt(std::string_view bytes, std::size_t &at)
{
    const std::size_t start = at;
    const auto first = lineAt(bytes, at);
    if (!first || !first->starts_with(eventMark))
        return std::nullopt;
    const std::vector<std::string_view> parts = fields(*first);
    if (parts.size() != 6)
        return std::nullopt;
    const std::optional<HistoryKind> kind = kindNamed(parts[2]);
    std::size_t count = 0;
    const auto [end, error] =
        std::from_chars(parts[3].data(), parts[3].data() + parts[3].size(), count);
    if (!kind || error != std::errc() || end != parts[3].data() + parts[3].size())
        return std::nullopt;
    HistoryEvent event{
        std::string(parts[1]), std::string(parts[4]), std::string(parts[5]), *kind, {}};
    event.questions.reserve(std::min<std::size_t>(count, bytes.size() / 2 + 1));
    for (std::size_t i = 0; i < count; ++i) {
        const auto question = lineAt(bytes, at);
        if (!question)
            return std::nullopt;
        event.questions.emplace_back(*question);
    }
    const std::size_t endLine = at;
    const auto last = lineAt(bytes, at);
    if (!last ||
        *last != std::string(endMark) + hex64(fnv1a64(bytes.substr(start, endLine - start))))
        return std::nullopt;
    return event;
}

std::string readRange(int fd, std::uint64_t from, std::uint64_t to)
{
    std::string bytes(std::size_t(to - from), '\0');
    bytes.resize(readAt(fd, bytes.data(), bytes.size(), off_t(from)));
    return bytes;
}

} // namespace

std::string historyPathFor(const std::string &basePath)
{
    return realPath(basePath) + ".history";
}

const char *historyKindName(HistoryKind kind)
{
    switch (kind) {
    case HistoryKind::Draw:
        return "draw";
    case HistoryKind::Return:
        return "return";
    case HistoryKind::Import:
        return "import";
    }
    return "draw";
}

HistoryEvent eventOfNow(HistoryKind kind, std::vector<Line> questions)
{
    return {localTimeNow(), fieldText(userName()), fieldText(hostName()), kind,
            std::move(questions)};
}

std::string_view historyFileHeader()
{
    return header;
}

std::string formatHistoryEvent(const HistoryEvent &event)
{
    std::string text = std::string(eventMark) + fieldText(event.time) + "\t" +
                       historyKindName(event.kind) + "\t" + std::to_string(event.questions.size()) +
                       "\t" + fieldText(event.user) + "\t" + fieldText(event.host) + "\n";
    std::size_t size = text.size() + endMark.size() + 17;
    for (const Line &question : event.questions)
        size += question.size() + 1;
    text.reserve(size);
    for (const Line &question : event.questions) {
        text += question;
        text += '\n';
    }
    text += std::string(endMark) + hex64(fnv1a64(text)) + "\n";
    return text;
}

std::size_t parseHistoryEvents(std::string_view bytes,
                               const std::function<void(HistoryEvent &&)> &each)
{
    std::size_t whole = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        std::optional<HistoryEvent> event = eventAt(bytes, at);
        if (!event)
            break;
        each(std::move(*event));
        whole = at;
    }
    return whole;
}

void AskedQuestions::clear()
{
    m_net.clear();
    m_fingerprints.clear();
    m_pieces.clear();
    m_free = m_end = nullptr;
}

std::string_view AskedQuestions::keep(std::string_view line)
{
    constexpr std::size_t pieceSize = std::size_t(1) << 20;
    if (std::size_t(m_end - m_free) < line.size()) {
        const std::size_t size = std::max(pieceSize, line.size());
        m_pieces.push_back(std::make_unique_for_overwrite<char[]>(size));
        m_free = m_pieces.back().get();
        m_end = m_free + size;
    }
    char *const at = m_free;
    std::memcpy(at, line.data(), line.size());
    m_free += line.size();
    return {at, line.size()};
}

void AskedQuestions::apply(const HistoryEvent &event)
{
    switch (event.kind) {
    case HistoryKind::Draw:
        for (const Line &line : event.questions) {
            if (line.empty())
                continue;
            const auto found = m_net.find(std::string_view(line));
            if (found != m_net.end())
                ++found->second;
            else
                m_net.emplace(keep(line), 1);
            m_fingerprints.add(line);
        }
        break;
    case HistoryKind::Return:
        // A question returned more often than drawn (by hand, by two windows at once) is simply
        // not asked: the next draw of it counts again.
        for (const Line &line : event.questions) {
            const auto found = m_net.find(std::string_view(line));
            if (found != m_net.end() && --found->second <= 0)
                m_net.erase(found);
        }
        break;
    case HistoryKind::Import:
        break;
    }
}

void HistoryFile::takeIn(const std::function<void()> &startOver,
                         const std::function<void(const HistoryEvent &)> &each)
{
    const FileDescriptor fd(openNoWait(m_path, O_RDONLY));
    if (fd.get() < 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            throw EFOpenError(m_path, errno);
        if (m_inode) {
            m_inode.reset();
            m_length = 0;
            startOver();
        }
        return;
    }
    struct stat info = {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw EFOpenError(m_path);
    if (!m_inode || *m_inode != info.st_ino || std::uint64_t(info.st_size) < m_length) {
        if (m_inode)
            startOver();
        m_inode.reset();
        m_length = 0;
    }
    if (!m_inode) {
        const std::string head =
            readRange(fd.get(), 0, std::min<std::uint64_t>(info.st_size, header.size()));
        if (head != header.substr(0, head.size()))
            throw EFOpenError(m_path); // no history of ours
        m_inode = info.st_ino;
        if (head.size() < header.size())
            return; // a header cut short: nothing recorded yet
        m_length = header.size();
    }
    if (std::uint64_t(info.st_size) == m_length)
        return;
    const std::string bytes = readRange(fd.get(), m_length, std::uint64_t(info.st_size));
    m_length += parseHistoryEvents(bytes, [&](HistoryEvent &&event) { each(event); });
}

void HistoryFile::create()
{
    const FileDescriptor fd(openNoWait(m_path, O_RDWR | O_CREAT | O_EXCL));
    if (fd.get() < 0) {
        if (errno == EEXIST)
            return;
        throw EFCreateError(m_path, errno);
    }
    try {
        StagedWriter writer(fd.get());
        writer.write(header);
        writer.flushToDisk();
    } catch (const Exception &) {
        ::unlink(m_path.c_str());
        throw;
    }
    flushFolder(std::filesystem::path(m_path).parent_path().string());
    struct stat info = {};
    ::fstat(fd.get(), &info);
    m_inode = info.st_ino;
    m_length = header.size();
}

void HistoryFile::append(const HistoryEvent &event)
{
    const FileDescriptor fd(openNoWait(m_path, O_RDWR | O_CREAT));
    if (fd.get() < 0)
        throw EFCreateError(m_path, errno);
    struct stat info = {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw EFCreateError(m_path, errno ? errno : EISDIR);
    const bool made = info.st_size == 0;
    std::uint64_t start = m_length;
    if (made || (m_inode && *m_inode == info.st_ino && m_length == 0 &&
                 std::uint64_t(info.st_size) < header.size())) {
        start = 0; // new, or its first line cut short by a kill: taken in as empty
    } else if (!m_inode || *m_inode != info.st_ino || m_length == 0 ||
               std::uint64_t(info.st_size) < m_length) {
        // A file this window has not read as a history, or one replaced or cut since its last
        // look, is never cut: it is taken in first.
        throw EWriteError(ESTALE);
    } else if (std::uint64_t(info.st_size) > m_length) {
        // Past the events read lies a tail torn by a killed writer, which is cut off; whole
        // events there were appended by others since the last look, and are never cut.
        const std::string tail = readRange(fd.get(), m_length, std::uint64_t(info.st_size));
        if (parseHistoryEvents(tail, [](HistoryEvent &&) {}) > 0)
            throw EWriteError(ESTALE);
    }
    std::string bytes = formatHistoryEvent(event);
    if (start == 0) {
        bytes.insert(0, header);
    }
    try {
        if (std::uint64_t(info.st_size) != start && io::ftruncate(fd.get(), off_t(start)) != 0)
            throw EWriteError(errno);
        if (::lseek(fd.get(), off_t(start), SEEK_SET) != off_t(start))
            throw EWriteError(errno);
        StagedWriter writer(fd.get());
        writer.write(bytes);
        writer.flushToDisk();
    } catch (const Exception &) {
        // Nothing of the event may stay: a torn event would be cut off by the next writer, but
        // a whole one would count.
        if (io::ftruncate(fd.get(), off_t(start)) == 0)
            io::fsync(fd.get());
        throw;
    }
    if (made)
        flushFolder(std::filesystem::path(m_path).parent_path().string());
    m_inode = info.st_ino;
    m_lengthBeforeAppend = start;
    m_length = start + bytes.size();
}

void HistoryFile::undoLastAppend()
{
    if (!m_lengthBeforeAppend)
        return;
    const FileDescriptor fd(openNoWait(m_path, O_RDWR));
    if (fd.get() >= 0 && io::ftruncate(fd.get(), off_t(*m_lengthBeforeAppend)) == 0) {
        io::fsync(fd.get());
        m_length = *m_lengthBeforeAppend;
    }
    m_lengthBeforeAppend.reset();
}
