// SPDX-License-Identifier: GPL-3.0-or-later
// The line list of a text pane: the one way every command reads and changes a pane, so that
// the commands run alike on the quiz widget and on the in-memory base.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Windows-1251 bytes without CR, LF or NUL.
using Line = std::string;

// Receives a text piece by piece, in order.
using TextWriter = std::function<void(std::string_view)>;
// Hands a text over piece by piece: calls its argument with each piece in order.
using TextProducer = std::function<void(const TextWriter &)>;

// A pane's whole text: its lines, and whether the text ends with a line break.
struct PaneText
{
    std::vector<Line> lines;
    bool finalBreak = false;

    friend bool operator==(const PaneText &, const PaneText &) = default;
};

// The pane's text is its lines joined by CR LF, with one more CR LF when it has a final line
// break. Counting leaves out the empty piece after a final line break, so an edit that leaves
// an empty last line without a break after it drops the count: the text simply ends with the
// break before that line. Both implementations keep to that, and a shared table of cases
// holds them to it.
class LineList
{
public:
    virtual ~LineList() = default;

    virtual int count() const = 0;
    // The whole line: cutting it would lose text whenever a command writes it back.
    // A position at or past the count reads as an empty line.
    virtual Line line(int i) const = 0;
    // For 0 <= i < count(); the line break after the line stays.
    virtual void replace(int i, const Line &text) = 0;
    // An empty text, or one ending with a line break, gets the line and a break after it;
    // any other gets a break and the line, so it still ends without one.
    virtual void append(const Line &text) = 0;
    // As append, for a line the caller gives up: a list that keeps lines of its own beside its
    // text may keep this one without a copy.
    virtual void appendMoved(Line &&text) { append(text); }
    // The line goes with the break after it. A position at or past the count changes nothing.
    virtual void remove(int i) = 0;
    virtual bool hasFinalBreak() const = 0;

    // The whole text in the file format, lines joined by CR LF, the final break as it is, handed
    // over in pieces, so that a large base is never copied whole on its way to the disk. Line by
    // line unless a list knows a faster way.
    virtual void writeText(const TextWriter &write) const;
    // Replaces the whole text with the file's bytes, split at CR LF, lone CR and lone LF.
    virtual void load(std::string bytes) = 0;
};
