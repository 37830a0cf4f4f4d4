// SPDX-License-Identifier: GPL-3.0-or-later
// What quizbase does to a whole text, apart from the command line: readable questions to a
// stored base, a stored base to readable questions, and the checks a host runs before shipping
// a base. Every function takes the whole input and returns the whole output, so a command that
// fails writes nothing.
#pragma once

#include "import/sourcetext.h"

#include <string>
#include <string_view>
#include <vector>

// UTF-8 when the bytes are valid UTF-8 and not plain ASCII: Russian text in Windows-1251 is
// almost never valid UTF-8 by chance, and plain ASCII reads the same either way.
SourceEncoding detectEncoding(std::string_view bytes);

// A fault in the input, at a line and a column counted in characters, both from 1.
struct InputError
{
    int line;
    int column;
    std::string message; // UTF-8
};

struct Conversion
{
    std::string output;
    std::vector<InputError> errors; // when there are any, the output must not be used
};

// Readable lines "question [answer]" to stored lines in Windows-1251, each ending with CR LF;
// `from` is UTF-8 or Windows-1251.
Conversion encodeBase(std::string_view readable, SourceEncoding from);

// Stored lines to readable ones: UTF-8 with LF ends, or Windows-1251 with CR LF ends (`to` is
// one of the two).
Conversion decodeBase(std::string_view stored, SourceEncoding to);

struct CheckReport
{
    int questions = 0;
    std::vector<std::string> findings; // UTF-8, one a line, in the order of the base
};

// What a check looks for.
struct CheckScope
{
    // Empty lines, lines without an answer or without a question, questions asked twice.
    bool problems = true;
    // Groups of alike questions (likeness/foldedquestion.h), "similar: 12 ~ 40: ...": bases
    // filled before imports kept them out may hold the same question in two dresses.
    bool similar = true;
};

// The findings by line first, then the groups of alike questions by their first lines.
CheckReport checkBase(std::string_view stored, CheckScope scope = {});

// Windows-1251 text in UTF-8, as quizbase shows it.
std::string utf8FromCp1251(std::string_view bytes);
