// SPDX-License-Identifier: GPL-3.0-or-later
#include "quiz/numbering.h"

#include "lines/linelist.h"

#include <string>

void numberLines(LineList &lines)
{
    // Each line is numbered by its position plus one, so the first line gets "1. ".
    for (int i = 0; i < lines.count(); ++i)
        lines.replace(i, std::to_string(i + 1) + ". " + lines.line(i));
}

void markLines(LineList &lines)
{
    for (int i = 0; i < lines.count(); ++i) {
        const Line line = lines.line(i);
        // An empty line also gets "@"; its last character is read only when there is one.
        if (line.empty() || line.back() != '@')
            lines.replace(i, line + "@");
    }
}
