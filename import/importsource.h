// SPDX-License-Identifier: GPL-3.0-or-later
// A source file's questions as base lines, by one rule for every format, so that what an import
// adds can be predicted exactly: a field's lines are joined with one space, runs of white space
// become one space, ends are trimmed, "[" and "]" become "(" and ")"; the line reads
// "question [answer]", followed by " Зачёт: accepted" where answers are also accepted.
#pragma once

#include "import/sourceformats.h"
#include "import/sourcetext.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct ImportProblem
{
    int line; // of the question in the source, from 1
    ProblemKind kind;
    char32_t character = 0; // for NoCp1251Form; for NotUtf8, the first byte that is not
};

// "no answer", "U+2603 has no Windows-1251 form" ...
std::string describeProblem(const ImportProblem &problem);

struct ImportedQuestion
{
    int line;
    std::string readable; // Windows-1251, "question [answer]" and its accepted answers
};

struct ImportedSource
{
    SourceFormat format;     // the one read, never Auto
    SourceEncoding encoding; // the one read, never Auto
    std::vector<ImportedQuestion> questions;
    std::vector<ImportProblem> problems; // questions skipped, in the source's order
};

// The one line a question becomes, in UTF-8; its problem where it has one (no question, no
// answer, a kind a base cannot hold). The code page is not looked at here.
struct QuestionLine
{
    std::string text;
    std::optional<ProblemKind> problem;
};
QuestionLine oneLine(const SourceQuestion &question);
// The same into `line`, whose room is kept from question to question; its problem, where it has
// one (and then `line` says nothing).
std::optional<ProblemKind> oneLineInto(std::string &line, const SourceQuestion &question);

// What the reading of a source tells as it goes, where given.
struct ImportHooks
{
    // Each question's readable line as it is taken, in the order of ImportedSource::questions:
    // what looks at every question can start before the last is read.
    std::function<void(std::string_view readable)> taken;
    // The bytes from `from` to `to` are read, and not read again soon: a mapped source lets
    // their memory go.
    std::function<void(std::size_t from, std::size_t to)> passed;
};

// Gives up where `stop` is asked for (Stopped): a large source takes seconds.
ImportedSource importSource(std::string_view bytes, SourceFormat format, SourceEncoding encoding,
                            const std::stop_token &stop = {}, const ImportHooks &hooks = {});
