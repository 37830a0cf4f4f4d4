// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/history.h"

#include "files/filelock.h"
#include "files/iosteps.h"
#include "files/savefile.h"
#include "files/writing.h"
#include "lines/failures.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

std::string readRange(int fd, std::uint64_t from, std::uint64_t to)
{
    std::string bytes(std::size_t(to - from), '\0');
    bytes.resize(readAt(fd, bytes.data(), bytes.size(), off_t(from)));
    return bytes;
}

std::size_t linesIn(std::string_view bytes)
{
    return std::size_t(std::count(bytes.begin(), bytes.end(), '\n'));
}

} // namespace

std::string historyPathFor(const std::string &basePath)
{
    return realPath(basePath) + ".history";
}

HistoryEvent eventOfNow(HistoryKind kind, std::vector<Line> questions, std::string returns)
{
    return {localTimeNow(),     historyFieldText(userName()), historyFieldText(hostName()),
            kind,               std::move(questions),         newHistoryEventId(),
            std::move(returns)};
}

std::string_view historyFileHeader()
{
    return historyHeader(NewHistoryFormat);
}

std::size_t parseHistoryEvents(std::string_view bytes,
                               const std::function<void(HistoryEvent &&)> &each,
                               HistoryFormat format)
{
    std::size_t at = 0;
    for (;;) {
        const HistoryRead read = readHistoryEvent(bytes, at, format);
        if (read.kind != HistoryRead::Event)
            return at;
        each(historyEventOf(bytes, read.event, format));
        at += read.event.length;
    }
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

void AskedQuestions::apply(const HistoryEvent &event, std::uint32_t ordinal)
{
    switch (event.kind) {
    case HistoryKind::Draw:
        for (const Line &line : event.questions) {
            if (line.empty())
                continue;
            const auto found = m_net.find(std::string_view(line));
            if (found != m_net.end())
                found->second = {found->second.net + 1, ordinal};
            else
                m_net.emplace(keep(line), Entry{1, ordinal});
            m_fingerprints.add(line);
        }
        break;
    case HistoryKind::Return:
        // A question returned more often than drawn (by hand, by two windows at once) is simply
        // not asked: the next draw of it counts again.
        for (const Line &line : event.questions) {
            const auto found = m_net.find(std::string_view(line));
            if (found == m_net.end())
                continue;
            if (--found->second.net <= 0)
                m_net.erase(found);
            else
                found->second.lastTouch = ordinal;
        }
        break;
    case HistoryKind::Import:
        break;
    }
}

void HistoryFile::forget()
{
    m_inode.reset();
    m_length = 0;
    m_lines = 0;
    m_lengthBeforeAppend.reset();
    m_format = NewHistoryFormat;
    m_events.clear();
    m_ordinals.clear();
    m_damage.reset();
}

std::optional<std::uint32_t> HistoryFile::ordinalOf(std::string_view id) const
{
    const auto found = m_ordinals.find(std::string(id));
    if (found == m_ordinals.end())
        return std::nullopt;
    return found->second;
}

HistoryEvent HistoryFile::eventAt(std::uint32_t ordinal) const
{
    const Place &place = m_events.at(ordinal);
    const FileDescriptor fd(openNoWait(m_path, O_RDONLY));
    if (fd.get() < 0)
        throw EReadError(errno);
    const std::string bytes = readRange(fd.get(), place.offset, place.offset + place.length);
    const HistoryRead read = readHistoryEvent(bytes, 0, m_format);
    if (read.kind != HistoryRead::Event)
        throw EReadError(ESTALE); // changed since it was taken in
    HistoryEvent event = historyEventOf(bytes, read.event, m_format);
    event.id = place.id;
    return event;
}

void HistoryFile::takeIn(const std::function<void()> &startOver,
                         const std::function<void(const HistoryEvent &)> &each)
{
    m_vanished = false;
    const FileDescriptor fd(openNoWait(m_path, O_RDONLY));
    if (fd.get() < 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            throw EFOpenError(m_path, errno);
        if (m_inode || m_damage) {
            m_vanished = m_inode.has_value();
            forget();
            startOver();
        }
        return;
    }
    struct stat info = {};
    if (::fstat(fd.get(), &info) != 0)
        throw EFOpenError(m_path, errno);
    if (!S_ISREG(info.st_mode))
        throw EFOpenError(m_path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    // A file replaced or cut since, or one found damaged (perhaps mended in place meanwhile), is
    // read again from its start.
    if (!m_inode || *m_inode != info.st_ino || std::uint64_t(info.st_size) < m_length || m_damage) {
        if (m_inode || m_damage)
            startOver();
        forget();
    }
    // A header not taken in yet, or taken in cut short (a writer of old killed while making the
    // file): read again, since another window may have written it whole meanwhile.
    if (!m_inode || m_length == 0) {
        const std::string head =
            readRange(fd.get(), 0, std::min<std::uint64_t>(info.st_size, HistoryHeaderMaxLength));
        const HistoryHeaderLook look = lookAtHistoryHeader(head);
        m_inode = info.st_ino;
        if (look.kind == HistoryHeaderLook::NoHistory) {
            m_damage = HistoryDamage{1, true};
            return;
        }
        if (look.kind == HistoryHeaderLook::Unfinished)
            return; // a header cut short by a writer of old: nothing recorded yet
        m_format = look.format;
        m_length = look.length;
        m_lines = 1;
    }
    if (std::uint64_t(info.st_size) == m_length)
        return;
    const std::uint64_t from = m_length;
    const std::string bytes = readRange(fd.get(), from, std::uint64_t(info.st_size));
    for (std::size_t at = 0; at < bytes.size();) {
        const HistoryRead read = readHistoryEvent(bytes, at, m_format);
        if (read.kind == HistoryRead::End || read.kind == HistoryRead::Torn)
            break;
        if (read.kind == HistoryRead::Damaged) {
            // Never cut, never written after: the events past it still count, so that nothing
            // they hold as asked is drawn while someone mends the file.
            if (!m_damage)
                m_damage = HistoryDamage{m_lines + 1, false}; // whole events lie right before
            at = nextWholeHistoryEvent(bytes, at, m_format);
            continue;
        }
        HistoryEvent event = historyEventOf(bytes, read.event, m_format);
        if (m_format == HistoryFormat::V1)
            event.id = std::to_string(m_events.size() + 1);
        const auto ordinal = std::uint32_t(m_events.size());
        m_events.push_back({event.id, from + at, read.event.length, event.kind});
        m_ordinals.emplace(event.id, ordinal);
        at += read.event.length;
        if (!m_damage) {
            m_length = from + at;
            m_lines += event.questions.size() + 2;
        }
        each(event);
    }
}

void HistoryFile::create()
{
    const std::string_view header = historyHeader(NewHistoryFormat);
    const std::optional<FileStamp> made =
        createFileIfAbsent(m_path, [&](const TextWriter &write) { write(header); });
    if (!made)
        return; // made by another meanwhile: taken in as any other
    forget();
    m_inode = made->inode;
    m_length = header.size();
    m_lines = 1;
}

std::string HistoryFile::append(const HistoryEvent &event)
{
    if (m_damage)
        throw EWriteError(m_damage->noHistory ? EINVAL : EILSEQ);
    int opened = openNoWait(m_path, O_RDWR);
    if (opened < 0 && errno == ENOENT) {
        create();
        opened = openNoWait(m_path, O_RDWR);
    }
    if (opened < 0)
        throw EFCreateError(m_path, errno);
    const FileDescriptor fd(opened);
    struct stat info = {};
    if (::fstat(fd.get(), &info) != 0)
        throw EFCreateError(m_path, errno);
    if (!S_ISREG(info.st_mode))
        throw EFCreateError(m_path, EISDIR);
    // A file this window has not read as a history, or one replaced or cut since its last look,
    // is never written: it is taken in first.
    if (!m_inode || *m_inode != info.st_ino || std::uint64_t(info.st_size) < m_length)
        throw EWriteError(ESTALE);
    std::uint64_t start = m_length;
    std::string bytes;
    if (m_length == 0) {
        // Its first line cut short by a writer of old: taken in as empty, written anew, unless
        // another has written it whole since.
        const std::string now = readRange(fd.get(), 0, std::uint64_t(info.st_size));
        if (lookAtHistoryHeader(now).kind != HistoryHeaderLook::Unfinished)
            throw EWriteError(ESTALE);
        m_format = NewHistoryFormat;
        bytes = historyHeader(m_format);
    } else if (std::uint64_t(info.st_size) > m_length) {
        // Past the events read lies a tail torn by a killed writer, which is cut off; whole
        // events there were appended by others since the last look, and damage is never cut.
        const std::string tail = readRange(fd.get(), m_length, std::uint64_t(info.st_size));
        if (readHistoryEvent(tail, 0, m_format).kind != HistoryRead::Torn)
            throw EWriteError(ESTALE);
    }
    const std::string id = m_format == HistoryFormat::V1 ? std::to_string(m_events.size() + 1)
                                                         : historyEventIdOf(event);
    const std::size_t eventAt = bytes.size();
    bytes += formatHistoryEvent(event, m_format);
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
    const auto ordinal = std::uint32_t(m_events.size());
    m_events.push_back({id, start + eventAt, bytes.size() - eventAt, event.kind});
    m_ordinals.emplace(id, ordinal);
    m_lengthBeforeAppend = start;
    m_linesBeforeAppend = m_lines;
    m_length = start + bytes.size();
    m_lines = (start == 0 ? 0 : m_lines) + linesIn(bytes);
    return id;
}

void HistoryFile::undoLastAppend()
{
    if (!m_lengthBeforeAppend)
        return;
    const FileDescriptor fd(openNoWait(m_path, O_RDWR));
    if (fd.get() >= 0 && io::ftruncate(fd.get(), off_t(*m_lengthBeforeAppend)) == 0) {
        io::fsync(fd.get());
        m_lines = m_linesBeforeAppend;
        m_ordinals.erase(m_events.back().id);
        m_events.pop_back();
        m_length = *m_lengthBeforeAppend;
    }
    m_lengthBeforeAppend.reset();
}
