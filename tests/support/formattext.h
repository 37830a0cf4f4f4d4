// SPDX-License-Identifier: GPL-3.0-or-later
// A pane's text back to the file's bytes, whole: lines joined by CR LF, the final break as it is.
// The program writes through LineList::writeText in pieces; tests build the bytes they expect
// with this plain form, so that the two are written independently.
#pragma once

#include "lines/linelist.h"

#include <string>

inline std::string formatText(const PaneText &text)
{
    std::string bytes;
    for (std::size_t i = 0; i < text.lines.size(); ++i) {
        if (i > 0)
            bytes += "\r\n";
        bytes += text.lines[i];
    }
    if (text.finalBreak)
        bytes += "\r\n";
    return bytes;
}
