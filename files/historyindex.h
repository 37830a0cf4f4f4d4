// SPDX-License-Identifier: GPL-3.0-or-later
// Which events a history file holds and where, for a window that lists them: one pass over the
// file keeps, per event, where it lies and what its first line says, and nothing of its
// questions. A history of a million lines is listed at once; an event's questions are split out
// only when someone looks at them.
// The on-disk protocol, its files, steps and what a kill leaves: files/PROTOCOL.md.
#pragma once

#include "files/history.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class HistoryIndex
{
public:
    // An empty history.
    HistoryIndex() = default;
    // The history at `path`, read once. A missing file is an empty history, as is one whose
    // header a killed writer cut short. Throws EFOpenError for a file that cannot be read or
    // is no history (not a regular file, another header).
    static HistoryIndex read(const std::string &path);
    // The same over the file's bytes; false where they are no history.
    static bool parse(std::string bytes, HistoryIndex &index);

    HistoryFormat format() const { return m_format; }
    // The whole events, oldest first, those after damage too; a torn tail is left out.
    std::size_t size() const { return m_events.size(); }
    HistoryKind kind(std::size_t event) const { return m_events[event].kind; }
    std::size_t count(std::size_t event) const { return m_events[event].count; }
    // Its id: as the file keeps it, or its position from 1 in a format 1 history.
    std::string id(std::size_t event) const;
    std::string_view time(std::size_t event) const;
    std::string_view user(std::size_t event) const;
    std::string_view host(std::size_t event) const;
    // For a return: the id of the draw it gave back, where it names one.
    std::string_view returns(std::size_t event) const;
    // The event's questions in their stored form, as views into the bytes this index holds.
    std::vector<std::string_view> questions(std::size_t event) const;
    // Its first question; empty for an event without any.
    std::string_view firstQuestion(std::size_t event) const;
    // The event that has the id, where one has.
    std::optional<std::size_t> eventWithId(std::string_view id) const;

    // Stretches of bytes that are no whole event, with whole events after them: each is kept
    // as it is, and nothing is recorded after it until someone mends the file.
    struct Damage
    {
        std::uint64_t offset;
        std::uint64_t length;
        std::size_t line; // its first line, counted from 1
    };
    const std::vector<Damage> &damage() const { return m_damage; }
    // The whole file's bytes, header and all.
    std::string_view bytes() const { return m_bytes; }
    // Where the event lies in bytes().
    std::uint64_t offset(std::size_t event) const { return m_events[event].offset; }
    std::uint64_t length(std::size_t event) const { return m_events[event].length; }
    // Where a torn tail starts, or the end of the bytes where none is.
    std::uint64_t wholeLength() const { return m_wholeLength; }

    // What became of a draw's questions after it: how many it still holds asked (and would give
    // back), and of the others, whether a later return or a later draw took them.
    struct DrawFate
    {
        std::size_t returnable = 0;
        std::size_t returned = 0;
        std::size_t drawnAgain = 0;
        std::optional<std::size_t> latestDraw; // the latest draw that holds some of them again
    };
    DrawFate fateOf(std::size_t draw) const;

private:
    struct Entry
    {
        std::uint64_t offset; // of the event's first line
        std::uint64_t length; // up to and with its end line
        std::uint64_t questionsAt;
        std::uint32_t count;
        HistoryKind kind;
        // Within the event: where each field of the first line starts, and how long it is.
        std::uint32_t idAt, idLength, timeAt, timeLength, userAt, userLength, hostAt, hostLength,
            returnsAt, returnsLength;
    };
    std::string_view field(std::size_t event, std::uint32_t at, std::uint32_t length) const;

    std::string m_bytes;
    HistoryFormat m_format = NewHistoryFormat;
    std::vector<Entry> m_events;
    std::vector<Damage> m_damage;
    std::uint64_t m_wholeLength = 0;
};
