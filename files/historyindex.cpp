// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/historyindex.h"

#include "files/writing.h"
#include "lines/failures.h"

#include <algorithm>
#include <cerrno>
#include <unordered_map>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads the whole file into a string. Missing reports ENOENT or ENOTDIR through `missing` and
// returns empty rather than throwing, so read() can take such a path as an empty history; any
// other open failure, a file that is not regular, or a failed read throws EFOpenError.
std::string readWhole(const std::string &path, bool &missing)
{
    const int fd = openNoWait(path, O_RDONLY);
    if (fd < 0) {
        // ENOTDIR counts as missing too: a part of the path that is a file, not a folder, means no
        // history can lie there.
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
        // A read failure is rethrown as an open failure that keeps the system's error, so callers
        // catch a single type.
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
    // Only bytes that parse() rejects throw here; a missing file leaves the default, empty index.
    if (!missing && !parse(std::move(bytes), index))
        throw EFOpenError(path);
    return index;
}

bool HistoryIndex::parse(std::string bytes, HistoryIndex &index)
{
    // Reset first, so a false return leaves nothing from an earlier use of `index`.
    index = HistoryIndex();
    const HistoryHeaderLook look = lookAtHistoryHeader(bytes);
    if (look.kind == HistoryHeaderLook::NoHistory)
        return bytes.empty();
    index.m_bytes = std::move(bytes);
    index.m_wholeLength = index.m_bytes.size();
    if (look.kind == HistoryHeaderLook::Unfinished)
        return true; // nothing recorded yet
    index.m_format = look.format;
    const std::string_view all = index.m_bytes;
    std::size_t line = 2;
    for (std::size_t at = look.length; at < all.size();) {
        const HistoryRead read = readHistoryEvent(all, at, index.m_format);
        if (read.kind == HistoryRead::End)
            break;
        if (read.kind == HistoryRead::Torn) {
            // The cut-off tail is left out of wholeLength and of the events, and nothing after it
            // is read.
            index.m_wholeLength = at;
            break;
        }
        if (read.kind == HistoryRead::Damaged) {
            // The damaged stretch runs up to the next whole event; its newlines are counted so
            // that line numbers stay right for what follows.
            const std::size_t next = nextWholeHistoryEvent(all, at, index.m_format);
            index.m_damage.push_back({at, next - at, line});
            line += std::size_t(std::count(all.begin() + std::ptrdiff_t(at),
                                           all.begin() + std::ptrdiff_t(next), '\n'));
            at = next;
            continue;
        }
        const HistoryEventView &view = read.event;
        // Offsets are kept relative to the event's start, as 32 bits. An empty field is stored at
        // 0, where its zero length still gives an empty view.
        const auto offsetOf = [&](std::string_view part) {
            return part.empty() ? 0u : std::uint32_t(part.data() - (all.data() + at));
        };
        // Only positions are kept, so the one copy of the bytes in m_bytes serves every field.
        index.m_events.push_back({at, view.length, view.questionsAt, view.count, view.kind,
                                  offsetOf(view.id), std::uint32_t(view.id.size()),
                                  offsetOf(view.time), std::uint32_t(view.time.size()),
                                  offsetOf(view.user), std::uint32_t(view.user.size()),
                                  offsetOf(view.host), std::uint32_t(view.host.size()),
                                  offsetOf(view.returns), std::uint32_t(view.returns.size())});
        line += std::size_t(view.count) + 2;
        at += view.length;
    }
    return true;
}

std::string_view HistoryIndex::field(std::size_t event, std::uint32_t at,
                                     std::uint32_t length) const
{
    return std::string_view(m_bytes).substr(m_events[event].offset + at, length);
}

std::string HistoryIndex::id(std::size_t event) const
{
    // Positions count whole events only, so a damaged stretch takes no number: the first whole
    // event is "1".
    if (m_format == HistoryFormat::V1)
        return std::to_string(event + 1);
    return std::string(field(event, m_events[event].idAt, m_events[event].idLength));
}

std::string_view HistoryIndex::time(std::size_t event) const
{
    return field(event, m_events[event].timeAt, m_events[event].timeLength);
}

std::string_view HistoryIndex::user(std::size_t event) const
{
    return field(event, m_events[event].userAt, m_events[event].userLength);
}

std::string_view HistoryIndex::host(std::size_t event) const
{
    return field(event, m_events[event].hostAt, m_events[event].hostLength);
}

std::string_view HistoryIndex::returns(std::size_t event) const
{
    return field(event, m_events[event].returnsAt, m_events[event].returnsLength);
}

// Each call splits the question lines anew; historyQuestionAt moves `at` to the next line. The
// views point into m_bytes and go stale once this index changes or is destroyed.
std::vector<std::string_view> HistoryIndex::questions(std::size_t event) const
{
    const Entry &entry = m_events[event];
    std::vector<std::string_view> result;
    result.reserve(entry.count);
    std::size_t at = entry.questionsAt;
    for (std::uint32_t i = 0; i < entry.count; ++i)
        result.push_back(historyQuestionAt(m_bytes, at, m_format));
    return result;
}

std::string_view HistoryIndex::firstQuestion(std::size_t event) const
{
    const Entry &entry = m_events[event];
    if (entry.count == 0)
        return {};
    std::size_t at = entry.questionsAt;
    return historyQuestionAt(m_bytes, at, m_format);
}

// Searches newest first, so where an id repeats, the latest event holding it wins.
std::optional<std::size_t> HistoryIndex::eventWithId(std::string_view id) const
{
    for (std::size_t event = m_events.size(); event-- > 0;)
        if (this->id(event) == id)
            return event;
    return std::nullopt;
}

HistoryIndex::DrawFate HistoryIndex::fateOf(std::size_t draw) const
{
    // The same rule as the base's: a question goes back with its draw only while no later draw
    // or return has touched it. Only the events after the draw are looked at.
    DrawFate fate;
    // Each key is a view into m_bytes. Each value is the last later draw or return that holds the
    // question; empty while none has.
    std::unordered_map<std::string_view, std::optional<std::size_t>> touched; // by which event
    for (const std::string_view question : questions(draw))
        if (!question.empty())
            touched.emplace(question, std::nullopt);
    for (std::size_t event = draw + 1; event < m_events.size(); ++event) {
        // Imports are skipped: they do not decide where a drawn question went.
        if (m_events[event].kind == HistoryKind::Import)
            continue;
        for (const std::string_view question : questions(event)) {
            const auto found = touched.find(question);
            if (found != touched.end())
                found->second = event;
        }
    }
    // Each occurrence is counted, so a question the draw holds twice counts twice. Example: draw 4
    // holds A, B, C; return 6 holds B; draw 8 holds C. That gives returnable 1, returned 1,
    // drawnAgain 1, latestDraw 8.
    for (const std::string_view question : questions(draw)) {
        if (question.empty())
            continue;
        // Cannot throw: the first loop added every non-empty question of this draw.
        const std::optional<std::size_t> last = touched.at(question);
        if (!last) {
            ++fate.returnable;
        } else if (m_events[*last].kind == HistoryKind::Draw) {
            ++fate.drawnAgain;
            // value_or(0) cannot win over a real event, since every later event is numbered above
            // the draw.
            fate.latestDraw = std::max(fate.latestDraw.value_or(0), *last);
        } else {
            ++fate.returned;
        }
    }
    return fate;
}
