// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/historyindex.h"

#include "files/writing.h"
#include "lines/failures.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view eventMark = "event\t";

// Where the line starting at `at` ends (its break), or npos where no break ends it.
std::size_t lineEnd(std::string_view bytes, std::size_t at)
{
    const void *found = std::memchr(bytes.data() + at, '\n', bytes.size() - at);
    return found ? std::size_t(static_cast<const char *>(found) - bytes.data())
                 : std::string_view::npos;
}

std::string readWhole(const std::string &path, bool &missing)
{
    const int fd = openNoWait(path, O_RDONLY);
    if (fd < 0) {
        missing = errno == ENOENT || errno == ENOTDIR;
        if (missing)
            return {};
        throw EFOpenError(path, errno);
    }
    const FileDescriptor file(fd);
    struct stat info = {};
    // A FIFO would hang the window, a directory reads as nothing.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        throw EFOpenError(path);
    std::string bytes;
    try {
        readToEnd(fd, bytes);
    } catch (const EReadError &failure) {
        throw EFOpenError(path, failure.systemError());
    }
    return bytes;
}

} // namespace

HistoryIndex HistoryIndex::read(const std::string &path)
{
    bool missing = false;
    std::string bytes = readWhole(path, missing);
    HistoryIndex index;
    if (!missing && !parse(std::move(bytes), index))
        throw EFOpenError(path);
    return index;
}

bool HistoryIndex::parse(std::string bytes, HistoryIndex &index)
{
    index = HistoryIndex();
    const std::string_view header = historyFileHeader();
    if (bytes.size() < header.size())
        return header.starts_with(bytes); // nothing recorded yet, or no history
    if (!std::string_view(bytes).starts_with(header))
        return false;
    index.m_bytes = std::move(bytes);
    const std::string_view all = index.m_bytes;

    for (std::size_t at = header.size(); at < all.size();) {
        // The event's extent and its first line's fields, found by the line breaks alone...
        const std::size_t headEnd = lineEnd(all, at);
        if (headEnd == std::string_view::npos)
            break;
        const std::string_view head = all.substr(at, headEnd - at);
        if (!head.starts_with(eventMark))
            break;
        std::size_t tabs[5];
        std::size_t found = 0;
        for (std::size_t i = 0; i < head.size() && found < 5; ++i)
            if (head[i] == '\t')
                tabs[found++] = i;
        if (found < 5)
            break;
        std::uint32_t count = 0;
        const std::string_view countText = head.substr(tabs[2] + 1, tabs[3] - tabs[2] - 1);
        const auto parsed =
            std::from_chars(countText.data(), countText.data() + countText.size(), count);
        if (parsed.ec != std::errc() || parsed.ptr != countText.data() + countText.size())
            break;
        std::size_t end = headEnd + 1;
        for (std::uint32_t i = 0; i <= count && end != std::string_view::npos; ++i) {
            end = lineEnd(all, end);
            if (end != std::string_view::npos)
                ++end;
        }
        if (end == std::string_view::npos)
            break; // torn
        // ...and whether it is whole (its checksum) and what it records, as the history itself
        // reads events: one reader decides what an event is.
        HistoryKind kind = HistoryKind::Draw;
        const std::string_view event = all.substr(at, end - at);
        if (parseHistoryEvents(event, [&](HistoryEvent &&whole) { kind = whole.kind; }) !=
            event.size())
            break;
        index.m_events.push_back({at, end - at, count, kind, std::uint32_t(tabs[3] + 1),
                                  std::uint32_t(tabs[4] + 1), std::uint32_t(head.size())});
        at = end;
    }
    return true;
}

std::string_view HistoryIndex::field(std::size_t event, std::uint32_t from, std::uint32_t to) const
{
    return std::string_view(m_bytes).substr(m_events[event].offset + from, to - from);
}

std::string_view HistoryIndex::time(std::size_t event) const
{
    const Entry &entry = m_events[event];
    const std::string_view head =
        std::string_view(m_bytes).substr(entry.offset + eventMark.size(), entry.headLength);
    return head.substr(0, head.find('\t'));
}

std::string_view HistoryIndex::user(std::size_t event) const
{
    return field(event, m_events[event].userAt, m_events[event].hostAt - 1);
}

std::string_view HistoryIndex::host(std::size_t event) const
{
    return field(event, m_events[event].hostAt, m_events[event].headLength);
}

std::vector<std::string_view> HistoryIndex::questions(std::size_t event) const
{
    const Entry &entry = m_events[event];
    const std::string_view all = m_bytes;
    std::vector<std::string_view> result;
    result.reserve(entry.count);
    std::size_t at = entry.offset + entry.headLength + 1;
    for (std::uint32_t i = 0; i < entry.count; ++i) {
        const std::size_t end = lineEnd(all, at); // whole: the index checked it
        result.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return result;
}

std::string_view HistoryIndex::firstQuestion(std::size_t event) const
{
    const Entry &entry = m_events[event];
    if (entry.count == 0)
        return {};
    const std::size_t at = entry.offset + entry.headLength + 1;
    return std::string_view(m_bytes).substr(at, lineEnd(m_bytes, at) - at);
}
