// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/textformat.h"

#include "lines/textlines.h"

// Each line splitLines reports is copied into the text in order; its return value becomes
// finalBreak.
PaneText parseText(std::string_view bytes)
{
    PaneText text;
    text.finalBreak = splitLines(bytes, [&](std::size_t offset, std::size_t length) {
        text.lines.emplace_back(bytes.substr(offset, length));
    });
    return text;
}
