// SPDX-License-Identifier: GPL-3.0-or-later
// The history of a base: a text file beside it that records, event by event, which questions
// were drawn (asked), returned to the base and added to it, when and by whom. It is the shared
// record of what was asked: every window on every host obeys it, so a question once drawn is
// never drawn again, whoever writes a copy of it back into the base, until it is returned.
//
// The file is only ever appended to, under the base's lock. Each event ends with a line that
// holds a checksum of the event, so a tail that a killed writer left torn is recognised, and the
// next writer cuts it off: that event was never made.
// The on-disk protocol, its files, steps and what a kill leaves: files/PROTOCOL.md.
#pragma once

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

enum class HistoryKind { Draw, Return, Import };

struct HistoryEvent
{
    std::string time; // local time with its offset: 2026-12-12T23:14:05+03:00
    std::string user;
    std::string host;
    HistoryKind kind = HistoryKind::Draw;
    std::vector<Line> questions; // in their stored form, as the base holds them
};

// The history's path for a base: the base's own path with ".history" after it.
std::string historyPathFor(const std::string &basePath);

// An event of now, by this user on this host.
HistoryEvent eventOfNow(HistoryKind kind, std::vector<Line> questions);

const char *historyKindName(HistoryKind kind);

// The bytes of the file's first line, and of one event.
std::string_view historyFileHeader();
std::string formatHistoryEvent(const HistoryEvent &event);

// Reads whole events from `bytes`, which start at an event, and hands each to `each`; stops at
// the first one that is not whole (a torn tail) or not an event at all. Returns the length of the
// whole events read.
std::size_t parseHistoryEvents(std::string_view bytes,
                               const std::function<void(HistoryEvent &&)> &each);

// Which questions the history holds as asked: drawn more often than returned.
class AskedQuestions
{
public:
    void apply(const HistoryEvent &event);
    bool isAsked(std::string_view line) const
    {
        return mayBeAsked(line) && m_net.find(line) != m_net.end();
    }
    // How many times the question is asked: drawn more often than returned by that many.
    int timesAsked(std::string_view line) const
    {
        if (!mayBeAsked(line))
            return 0;
        const auto found = m_net.find(line);
        return found == m_net.end() ? 0 : found->second;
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

    std::unordered_map<std::string_view, int, Hash> m_net;
    std::vector<std::unique_ptr<char[]>> m_pieces;
    char *m_free = nullptr; // the unused rest of the last piece
    char *m_end = nullptr;
};

// The history file of one base, as one window follows it: it reads the whole file once, then
// only what others appended since. Every call is made under the base's lock.
class HistoryFile
{
public:
    explicit HistoryFile(std::string path) : m_path(std::move(path)) {}

    const std::string &path() const { return m_path; }

    // Takes in what was appended since the last look (all of it the first time); hands each new
    // event to `each`. Where the file was replaced, cut or deleted since, calls `startOver`
    // first and reads it all again. A missing file is an empty history. Throws EFOpenError where
    // the file cannot be read or is no history.
    void takeIn(const std::function<void()> &startOver,
                const std::function<void(const HistoryEvent &)> &each);

    // Makes the file with nothing recorded yet, where none is. Throws EFCreateError.
    void create();
    // Appends the event and flushes it to disk: the commit point of the change it records. A torn
    // tail is cut off first. Makes the file where there is none. Throws EFCreateError where it
    // cannot be made or opened, and EWriteError where writing fails, with nothing appended.
    void append(const HistoryEvent &event);
    // Takes the last append back, for a change whose other half could not be made.
    void undoLastAppend();

private:
    std::string m_path;
    std::optional<std::uint64_t> m_inode;
    std::uint64_t m_length = 0; // of the whole events read so far, the header included
    std::optional<std::uint64_t> m_lengthBeforeAppend;
};
