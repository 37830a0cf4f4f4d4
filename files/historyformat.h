// SPDX-License-Identifier: GPL-3.0-or-later
// The history file's format, stated once for everyone who reads or writes it: the window's
// append, the index its window lists events from, and quizbase. As LevelDB's log format is one
// header for its reader and writer, a change here changes them all.
//
// A history is its header line, then events, each
//     event<TAB>ID<TAB>TIME<TAB>KIND<TAB>COUNT<TAB>USER<TAB>HOST<TAB>RETURNS      (format 2)
//     event<TAB>TIME<TAB>KIND<TAB>COUNT<TAB>USER<TAB>HOST                          (format 1)
//     COUNT question lines: the stored form, followed by "|" in format 2
//     end<TAB>CHECKSUM
// Format 2 keeps a question's trailing spaces behind its "|", so an editor that trims lines or
// writes CR LF ends leaves every event readable, and checks each event with XXH3 over its
// canonical bytes; format 1 checks the bytes as they stand with FNV-1a. A history is written in
// the format its header names: one of format 1 stays format 1 until someone upgrades it.
// The on-disk protocol, its files, steps and what a kill leaves: files/PROTOCOL.md.
#pragma once

#include "lines/linelist.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class HistoryKind { Draw, Return, Import };
enum class HistoryFormat { V1 = 1, V2 = 2 };
inline constexpr HistoryFormat NewHistoryFormat = HistoryFormat::V2;

struct HistoryEvent
{
    std::string time; // local time with its offset: 2026-12-12T23:14:05+03:00
    std::string user;
    std::string host;
    HistoryKind kind = HistoryKind::Draw;
    std::vector<Line> questions; // in their stored form, as the base holds them
    // Unique within its history. Format 2 keeps it in the file; a format 1 event's id is its
    // position, counted from 1.
    std::string id = {};
    // For a return: the id of the draw it gives back, where it knows one.
    std::string returns = {};
};

const char *historyKindName(HistoryKind kind);
std::optional<HistoryKind> historyKindNamed(std::string_view name);

// The first line of a history in the given format, with its break.
std::string_view historyHeader(HistoryFormat format);
// What a file's first bytes say it is. `Unfinished`: a prefix of a header and nothing more,
// which a reader takes as a history with nothing recorded yet.
struct HistoryHeaderLook
{
    enum Kind { History, Unfinished, NoHistory } kind = NoHistory;
    HistoryFormat format = NewHistoryFormat;
    std::size_t length = 0; // of the header line, with its break
};
HistoryHeaderLook lookAtHistoryHeader(std::string_view firstBytes);
// The longest header: how much of a file to read to judge it.
inline constexpr std::size_t HistoryHeaderMaxLength = 32;

// A new event id, unique among the histories of all hosts for any practical purpose.
std::string newHistoryEventId();

// A name in a field of the event's first line: no tab or line break may end the field early,
// and no space its end, where a careless editor would trim it.
std::string historyFieldText(std::string text);

// The id format 2 writes for the event: its own, or one made from what it holds.
std::string historyEventIdOf(const HistoryEvent &event);
std::string formatHistoryEvent(const HistoryEvent &event, HistoryFormat format = NewHistoryFormat);
// The same bytes handed to `write` a piece at a time: an import's event holds every question it
// added, and is not held whole beside them.
void writeHistoryEvent(const HistoryEvent &event, HistoryFormat format,
                       const std::function<void(std::string_view)> &write);

// One event as it lies in the bytes, found without copying its questions.
struct HistoryEventView
{
    std::size_t offset = 0;      // of its first line
    std::size_t length = 0;      // up to and with its end line's break
    std::size_t questionsAt = 0; // of its first question line
    std::uint32_t count = 0;
    HistoryKind kind = HistoryKind::Draw;
    std::string_view id; // empty in format 1: the reader gives it by position
    std::string_view time;
    std::string_view user;
    std::string_view host;
    std::string_view returns;
    // Some line of it was changed by an editor (a CR added, spaces trimmed after the end of a
    // line): its questions must be read through historyQuestionAt.
    bool reflowed = false;
};

// What lies at an offset of a history's events.
struct HistoryRead
{
    enum Kind {
        Event,   // a whole event
        End,     // nothing more
        Torn,    // the rest is a last event a kill cut short: no whole end line follows
        Damaged, // bytes that are no whole event, with a whole end line somewhere after them
    } kind = End;
    HistoryEventView event; // for Event
};
HistoryRead readHistoryEvent(std::string_view bytes, std::size_t at, HistoryFormat format);

// The stored form of the event's question whose line starts at `at` (within `bytes`), and
// where the next line starts.
std::string_view historyQuestionAt(std::string_view bytes, std::size_t &at, HistoryFormat format);
std::vector<std::string_view> historyQuestions(std::string_view bytes,
                                               const HistoryEventView &event, HistoryFormat format);

// The event's fields and questions as their own strings.
HistoryEvent historyEventOf(std::string_view bytes, const HistoryEventView &event,
                            HistoryFormat format);

// Where damage ends: the offset of the first whole event after `at`, or the bytes' end.
std::size_t nextWholeHistoryEvent(std::string_view bytes, std::size_t at, HistoryFormat format);

// The line number (from 1) of an offset, for messages.
std::size_t lineNumberAt(std::string_view bytes, std::size_t offset);
