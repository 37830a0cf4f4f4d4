// SPDX-License-Identifier: GPL-3.0-or-later
#include "quiz/printedquiz.h"

#include <cstddef>

namespace {

constexpr std::string_view blanks = " \t";

std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// The number "Нумеровать строки" put in front of the line: digits, then ". ". Only one is taken:
// a line numbered twice ("1. 1. …") could as well be a question that begins with a year.
std::optional<std::string_view> paneNumber(std::string_view line, std::string_view *after)
{
    std::size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9')
        ++digits;
    if (digits == 0 || line.substr(digits, 2) != ". ")
        return std::nullopt;
    *after = line.substr(digits + 2);
    return line.substr(0, digits);
}

} // namespace

std::optional<PrintLayout> printLayoutNamed(std::string_view name)
{
    for (PrintLayout layout : {PrintLayout::Host, PrintLayout::Teams, PrintLayout::Answers})
        if (printLayoutName(layout) == name)
            return layout;
    return std::nullopt;
}

std::string_view printLayoutName(PrintLayout layout)
{
    switch (layout) {
    case PrintLayout::Host:
        return "host";
    case PrintLayout::Teams:
        return "teams";
    case PrintLayout::Answers:
        break;
    }
    return "answers";
}

std::vector<PrintedQuestion> printedQuestions(const std::vector<std::string> &lines)
{
    std::vector<PrintedQuestion> printed;
    for (const std::string &line : lines) {
        std::string_view text = line;
        // A pane's line may still carry the CR of a file made elsewhere.
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
            text.remove_suffix(1);
        std::string_view afterNumber;
        const std::optional<std::string_view> number = paneNumber(text, &afterNumber);
        if (number)
            text = afterNumber;
        // "Добавить @" marks lines for the computer; on paper the mark is noise.
        text = trimmed(text);
        if (!text.empty() && text.back() == '@')
            text = trimmed(text.substr(0, text.size() - 1));
        if (text.empty())
            continue;

        PrintedQuestion entry;
        entry.number = number ? std::string(*number) : std::to_string(printed.size() + 1);
        const std::size_t open = text.find('[');
        entry.question = trimmed(text.substr(0, open));
        if (open != std::string_view::npos) {
            const std::string_view answerAndRest = text.substr(open + 1);
            const std::size_t close = answerAndRest.find(']');
            entry.hasAnswer = true;
            entry.answer = trimmed(answerAndRest.substr(0, close));
            if (close != std::string_view::npos)
                entry.rest = trimmed(answerAndRest.substr(close + 1));
        }
        printed.push_back(std::move(entry));
    }
    return printed;
}
