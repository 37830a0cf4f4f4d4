// SPDX-License-Identifier: GPL-3.0-or-later
// Which events a history file holds and where, for a window that lists them: one pass over the
// file keeps, per event, where it lies and what its first line says, and nothing of its
// questions. A history of a million lines is listed at once; an event's questions are split out
// only when someone looks at them.
// The on-disk protocol, its files, steps and what a kill leaves: files/PROTOCOL.md.
#pragma once

#include "files/history.h"

#include <cstdint>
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

    // The events, oldest first; a torn tail or anything after it is left out.
    std::size_t size() const { return m_events.size(); }
    HistoryKind kind(std::size_t event) const { return m_events[event].kind; }
    std::size_t count(std::size_t event) const { return m_events[event].count; }
    std::string_view time(std::size_t event) const;
    std::string_view user(std::size_t event) const;
    std::string_view host(std::size_t event) const;
    // The event's questions in their stored form, as views into the bytes this index holds.
    std::vector<std::string_view> questions(std::size_t event) const;
    // Its first question; empty for an event without any.
    std::string_view firstQuestion(std::size_t event) const;

private:
    struct Entry
    {
        std::uint64_t offset; // of the event's first line
        std::uint64_t length; // up to and with its end line
        std::uint32_t count;
        HistoryKind kind;
        // Within the first line: where the user's and the host's fields start, and how long
        // the first line is, without its break. The time starts after "event\t".
        std::uint32_t userAt;
        std::uint32_t hostAt;
        std::uint32_t headLength;
    };
    std::string_view field(std::size_t event, std::uint32_t from, std::uint32_t to) const;

    std::string m_bytes;
    std::vector<Entry> m_events;
};
