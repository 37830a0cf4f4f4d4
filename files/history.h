// SPDX-License-Identifier: GPL-3.0-or-later
// The history of a base: a text file beside it that records, event by event, which questions
// were drawn (asked), returned to the base and added to it, when and by whom. It is the shared
// record of what was asked: every window on every host obeys it, so a question once drawn is
// never drawn again, whoever writes a copy of it back into the base, until it is returned.
//
// The file is only ever appended to, under the base's lock. Each event ends with a line that
// holds a checksum of the event, so a tail that a killed writer left torn is recognised, and the
// next writer cuts it off: that event was never made. Anything else that is no whole event is
// damage, and damage is never cut: nothing more is written to the file until someone mends it.
// The on-disk protocol, its files, steps and what a kill leaves: files/PROTOCOL.md.
#pragma once

#include "files/historyformat.h"
#include "files/linefingerprints.h"
#include "lines/linelist.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The history's path for a base: the base's own path with ".history" after it.
std::string historyPathFor(const std::string &basePath);

// An event of now, by this user on this host, with a new id.
HistoryEvent eventOfNow(HistoryKind kind, std::vector<Line> questions, std::string returns = {});

// The first line of a new history.
std::string_view historyFileHeader();

// Reads whole events from `bytes`, which start at an event, and hands each to `each`; stops at
// the first one that is not whole. Returns the length of the whole events read.
std::size_t parseHistoryEvents(std::string_view bytes,
                               const std::function<void(HistoryEvent &&)> &each,
                               HistoryFormat format = NewHistoryFormat);

// Which questions the history holds as asked: drawn more often than returned; and which event
// touched each last, so that a draw is given back only while it is what holds its questions
// asked.
class AskedQuestions
{
public:
    // `ordinal`: the event's place in its history, counted from 0.
    void apply(const HistoryEvent &event, std::uint32_t ordinal);
    bool isAsked(std::string_view line) const
    {
        return mayBeAsked(line) && m_net.find(line) != m_net.end();
    }
    // How many times the question is asked: drawn more often than returned by that many.
    int timesAsked(std::string_view line) const
    {
        const Entry *entry = find(line);
        return entry ? entry->net : 0;
    }
    // The last draw or return of an asked question; nothing for one not asked.
    std::optional<std::uint32_t> lastTouch(std::string_view line) const
    {
        const Entry *entry = find(line);
        return entry ? std::optional<std::uint32_t>(entry->lastTouch) : std::nullopt;
    }
    bool empty() const { return m_net.empty(); }
    void clear();
    // Each question asked, once.
    template <typename Each> void forEachAsked(Each each) const
    {
        for (const auto &asked : m_net)
            each(asked.first);
    }

private:
    struct Entry
    {
        int net;
        std::uint32_t lastTouch;
    };
    const Entry *find(std::string_view line) const
    {
        if (!mayBeAsked(line))
            return nullptr;
        const auto found = m_net.find(line);
        return found == m_net.end() ? nullptr : &found->second;
    }
    // Every line of a base is looked at on each reading of it; a question returned leaves its
    // fingerprint set.
    bool mayBeAsked(std::string_view line) const { return m_fingerprints.mayHold(line); }
    LineFingerprints m_fingerprints;

    struct Hash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view line) const
        {
            return std::hash<std::string_view>()(line);
        }
    };
    // The questions' bytes, kept in large pieces: a history of a million lines would otherwise
    // cost an allocation a question, at every start.
    std::string_view keep(std::string_view line);

    std::unordered_map<std::string_view, Entry, Hash> m_net;
    std::vector<std::unique_ptr<char[]>> m_pieces;
    char *m_free = nullptr; // the unused rest of the last piece
    char *m_end = nullptr;
};

// Where a history stops being readable: its line, and what is wrong there.
struct HistoryDamage
{
    std::size_t line = 1;
    // True where the file is no history at all (another file put in its place).
    bool noHistory = false;
};

// The history file of one base, as one window follows it: it reads the whole file once, then
// only what others appended since. Every call is made under the base's lock.
class HistoryFile
{
public:
    explicit HistoryFile(std::string path) : m_path(std::move(path)) {}

    const std::string &path() const { return m_path; }

    // Takes in what was appended since the last look (all of it the first time); hands each new
    // event to `each`, with its id. Where the file was replaced, cut or deleted since, calls
    // `startOver` first and reads it all again. A missing file is an empty history. Damage (a
    // file that is no history, or bytes that are no whole event with whole events after them)
    // is never cut: it is kept in damage(), and the whole events after it are handed on too.
    // Throws EFOpenError where the file cannot be read or is not a regular file.
    void takeIn(const std::function<void()> &startOver,
                const std::function<void(const HistoryEvent &)> &each);
    // Whether the last look found the file gone where it had been read before.
    bool vanished() const { return m_vanished; }
    const std::optional<HistoryDamage> &damage() const { return m_damage; }
    HistoryFormat format() const { return m_format; }

    // The events taken in so far, in order: their ids and kinds.
    std::size_t eventCount() const { return m_events.size(); }
    std::optional<std::uint32_t> ordinalOf(std::string_view id) const;
    HistoryKind kindAt(std::uint32_t ordinal) const { return m_events[ordinal].kind; }
    // The event at `ordinal`, read again from the file. Throws EReadError.
    HistoryEvent eventAt(std::uint32_t ordinal) const;

    // Makes the file with nothing recorded yet, where none is: whole or not at all, so that no
    // one ever reads a header half written. Throws EFCreateError.
    void create();
    // Appends the event and flushes it to disk: the commit point of the change it records. A torn
    // tail is cut off first. Makes the file where there is none. Returns the id the event is
    // recorded by: its own, or its position in a format 1 history. Throws EFCreateError where it
    // cannot be made or opened, and EWriteError where writing fails, with nothing appended.
    std::string append(const HistoryEvent &event);
    // Takes the last append back, for a change whose other half could not be made.
    void undoLastAppend();

private:
    struct Place
    {
        std::string id;
        std::uint64_t offset;
        std::uint64_t length;
        HistoryKind kind;
    };
    void forget();

    std::string m_path;
    std::optional<std::uint64_t> m_inode;
    std::uint64_t m_length = 0; // of the whole events read so far, the header included
    std::size_t m_lines = 0;    // in those bytes, for the line a damage is reported at
    std::size_t m_linesBeforeAppend = 0;
    std::optional<std::uint64_t> m_lengthBeforeAppend;
    HistoryFormat m_format = NewHistoryFormat;
    std::vector<Place> m_events;
    std::unordered_map<std::string, std::uint32_t> m_ordinals;
    std::optional<HistoryDamage> m_damage;
    bool m_vanished = false;
};
