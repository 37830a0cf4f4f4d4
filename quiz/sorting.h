// SPDX-License-Identifier: GPL-3.0-or-later
// Sorting the quiz by the length of each line's answer: the characters after the first "[" of a
// line, up to its first "]".
#pragma once

#include <string_view>

class LineList;

// The number of characters other than "[" after the first "[" and before the first "]"; 0 when
// a "]" comes first. A line whose key is 0 has no answer for both sorts.
int AnswerLength(std::string_view line);

// Exchanges the texts of lines a and b.
void SwapLines(LineList &lines, int a, int b);

// Selection sorts, exchanging lines with SwapLines. Ascending leaves every line without an
// answer where it stands; descending moves them all behind the lines that have one. Neither is
// stable, and both make exactly the exchanges of the plain selection sort: for each position,
// the lowest later position with a strictly better key.
void sortByAnswerLengthAscending(LineList &lines);
void sortByAnswerLengthDescending(LineList &lines);
