// SPDX-License-Identifier: GPL-3.0-or-later
// The line transform. A base line keeps its question in a stored form whose characters stand in
// a scrambled order; three passes of FoldText, a fixed permutation that depends on the line's
// length alone, bring them into the readable order "question [answer]".
#pragma once

#include <string>
#include <string_view>

// One pass: the result reads s[n], s[1], s[n-1], s[2], ... (1-based), the two runs meeting in
// the middle of the line.
std::string FoldText(std::string_view line);

// Three passes of FoldText.
std::string readableForm(std::string_view stored);
// The same into a buffer the caller keeps: a pass over a whole base makes no string a line.
void readableFormInto(std::string_view stored, std::string &readable);

// The stored form whose readable form is the given text. The program never makes one; quiz
// hosts need it to build a base.
std::string storedForm(std::string_view readable);
// The same in place, through a buffer the caller keeps: half a million questions of an import
// become stored lines without as many new strings.
void makeStored(std::string &line, std::string &buffer);
