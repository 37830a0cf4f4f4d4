// SPDX-License-Identifier: GPL-3.0-or-later
// The formats quiz editors keep questions in, each read into the same fields: a question, its
// answer and the answers also accepted. Everything else a format holds (comments, sources,
// authors, headings, answers not accepted) is left out here already.
#pragma once

#include <functional>
#include <memory>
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

// Reads a source of a format read a line at a time (lines, chgk, 4s) as it comes, a piece of
// whole lines at a time, so that a large source need not be held decoded whole: each question is
// handed on as it is complete, the same object each time (what the receiver leaves in it is
// cleared). The pieces together read as the whole text would.
class LineByLineParser
{
public:
    using Each = std::function<void(SourceQuestion &)>;

    // `format`: one that reads() says it reads.
    LineByLineParser(SourceFormat format, Each each);
    ~LineByLineParser();
    LineByLineParser(const LineByLineParser &) = delete;
    LineByLineParser &operator=(const LineByLineParser &) = delete;

    static bool reads(SourceFormat format);
    // The text's next lines, the last one ended by its line break unless it ends the source.
    // Gives up where `stop` is asked for (Stopped).
    void feed(std::string_view text, const std::stop_token &stop = {});
    // The source has ended: its last question is handed on.
    void finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};
