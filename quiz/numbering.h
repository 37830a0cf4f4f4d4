// SPDX-License-Identifier: GPL-3.0-or-later
// Numbering and marking the quiz lines in place.
#pragma once

class LineList;

// Puts "1. ", "2. " ... in front of the lines. Nothing a line begins with is recognised, so
// numbering twice puts two numbers in front of each line.
void numberLines(LineList &lines);

// Ends every line with "@" unless its last character already is one.
void markLines(LineList &lines);
