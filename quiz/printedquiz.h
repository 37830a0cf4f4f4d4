// SPDX-License-Identifier: GPL-3.0-or-later
// The quiz as it goes on paper: each non-empty quiz line taken apart into its number, its
// question and its answer, for the three printed layouts. Plain text in UTF-8, no Qt, so that
// the reading of a line is tested without painting anything.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Who the sheet is for.
enum class PrintLayout {
    Host,    // number, question, and under it the answer with the rest
    Teams,   // number and question: no answer text at all
    Answers, // number and answer with the rest, compact, for the jury
};

// The layout's name on the command line: "host", "teams", "answers".
std::optional<PrintLayout> printLayoutNamed(std::string_view name);
std::string_view printLayoutName(PrintLayout layout);

struct PrintedQuestion
{
    std::string number;   // as it is printed, without the ". " after it
    std::string question; // the text before the first "["
    bool hasAnswer = false;
    std::string answer; // between the first "[" and the first "]" after it
    std::string rest;   // what follows that "]" ("Зачёт: …"), printed with the answer

    friend bool operator==(const PrintedQuestion &, const PrintedQuestion &) = default;
};

// One entry for each line that holds more than blanks and a number. A line that "Нумеровать
// строки" numbered ("12. …") keeps its number; any other line is numbered by its place among the
// printed lines, 1, 2, 3 …
std::vector<PrintedQuestion> printedQuestions(const std::vector<std::string> &lines);
