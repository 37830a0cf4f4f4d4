// SPDX-License-Identifier: GPL-3.0-or-later
// The formats quiz editors keep questions in, each read into the same fields: a question, its
// answer and the answers also accepted. Everything else a format holds (comments, sources,
// authors, headings, answers not accepted) is left out here already.
#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

enum class SourceFormat { Auto, Lines, Chgk, FourS, Csv, Gift };

// "auto", "lines", "chgk", "4s", "csv", "gift": the names quizbase takes and says.
const char *sourceFormatName(SourceFormat format);
std::optional<SourceFormat> sourceFormatNamed(std::string_view name);

// Why a question of a source is not imported.
enum class ProblemKind {
    NoQuestion,
    NoAnswer,
    NoCp1251Form, // a character the base's code page cannot hold
    GiftNumeric,
    GiftMatching,
    GiftEssay,
    NotUtf8,          // bytes that are not UTF-8 in a source read as UTF-8
    CsvUnclosedQuote, // a quoted cell that never ends: its row is left, the next line read on
    GiftBraces,       // an answer block opened inside another, or braces that do not pair
};

// One question as the source holds it, its fields as written (UTF-8, line breaks and all).
struct SourceQuestion
{
    int line = 0; // where it starts in the source, from 1
    std::string question;
    std::string answer;
    std::string accepted;
    std::optional<ProblemKind> problem; // a kind of question that has no place in a base
    int problemLine = 0;                // where the problem stands, where not at `line`
};

// The format a text most looks like, judged by its start (the first 10,000 lines that are not
// empty); never Auto.
SourceFormat sniffFormat(std::string_view text);

// The questions of a UTF-8 text in one format (Auto sniffs it first). Gives up where `stop` is
// asked for (Stopped).
std::vector<SourceQuestion> parseSource(std::string_view text, SourceFormat format,
                                        const std::stop_token &stop = {});
