// SPDX-License-Identifier: GPL-3.0-or-later
// A pane's whole text in one piece, for tests and benchmarks to compare and measure. The program
// never needs it so: it hands a text to the disk in pieces (LineList::writeText) and reads a pane
// line by line. Both forms go through the list's own writeText and line(), so they show what the
// program would write and read.
#pragma once

#include "lines/linelist.h"

#include <string>
#include <string_view>

// The text in the file format, as the list's writeText hands it over.
inline std::string paneBytes(const LineList &list)
{
    std::string bytes;
    list.writeText([&bytes](std::string_view piece) { bytes += piece; });
    return bytes;
}

// The lines, and whether the text ends with a line break.
inline PaneText paneText(const LineList &list)
{
    PaneText text;
    const int n = list.count();
    text.lines.reserve(std::size_t(n > 0 ? n : 0));
    for (int i = 0; i < n; ++i)
        text.lines.push_back(list.line(i));
    text.finalBreak = list.hasFinalBreak();
    return text;
}
