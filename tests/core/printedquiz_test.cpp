// SPDX-License-Identifier: GPL-3.0-or-later
#include "quiz/printedquiz.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

// One table row: the lines given to printedQuestions and the questions expected back, which the
// test compares field by field.
struct LinesCase
{
    const char *name;
    std::vector<std::string> lines;
    // Expected output in order; blank lines yield no entry, so this can be shorter than `lines`.
    std::vector<PrintedQuestion> printed;
};

// Lets gtest show the row's name in failure messages instead of dumping its vectors.
std::ostream &operator<<(std::ostream &out, const LinesCase &row)
{
    return out << row.name;
}

// An expected question with no answer: hasAnswer is false and both answer and rest stay empty, in
// the field order number, question, hasAnswer, answer, rest.
PrintedQuestion asked(std::string number, std::string question)
{
    return {std::move(number), std::move(question), false, {}, {}};
}

// An expected question with an answer; rest defaults to empty for lines with nothing after the
// closing bracket.
PrintedQuestion answered(std::string number, std::string question, std::string answer,
                         std::string rest = {})
{
    return {std::move(number), std::move(question), true, std::move(answer), std::move(rest)};
}

// Numbers come from a line's place among the kept lines unless the line carries its own: in the
// blank-lines case the fifth line gets "2", because the empty and blank lines before it are
// skipped and not counted. For "1. 1. Вопрос [ответ]" only the outer "1. " is taken as the number,
// and the rest is the question.
const LinesCase linesCases[] = {
    {"plain_lines_are_numbered_in_order",
     {"Столица Франции? [Париж]", "Сколько ног у паука? [8]"},
     {answered("1", "Столица Франции?", "Париж"), answered("2", "Сколько ног у паука?", "8")}},
    {"rest_after_the_answer_belongs_to_it",
     {"Автор «Войны и мира»? [Толстой] Зачёт: Лев Николаевич"},
     {answered("1", "Автор «Войны и мира»?", "Толстой", "Зачёт: Лев Николаевич")}},
    {"numbered_lines_keep_their_number_and_get_no_second",
     {"1. Первый [а]", "2. Второй [б]", "10. Десятый [в]"},
     {answered("1", "Первый", "а"), answered("2", "Второй", "б"), answered("10", "Десятый", "в")}},
    {"numbers_after_sorting_stay_with_their_questions",
     {"7. Седьмой [а]", "2. Второй [б]"},
     {answered("7", "Седьмой", "а"), answered("2", "Второй", "б")}},
    {"numbered_twice_keeps_the_outer_number_only_once",
     {"1. 1. Вопрос [ответ]"}, {answered("1", "1. Вопрос", "ответ")}},
    {"a_year_without_the_separator_is_part_of_the_question",
     {"1812 год: кто командовал? [Кутузов]", "1812.Год [x]"},
     {answered("1", "1812 год: кто командовал?", "Кутузов"), answered("2", "1812.Год", "x")}},
    {"empty_and_blank_lines_are_left_out_and_not_counted",
     {"", "Первый [а]", "   ", "\t", "Второй [б]", ""},
     {answered("1", "Первый", "а"), answered("2", "Второй", "б")}},
    {"numbered_empty_lines_are_left_out",
     {"1. Первый [а]", "2. ", "3. Третий [в]"},
     {answered("1", "Первый", "а"), answered("3", "Третий", "в")}},
    {"a_line_without_brackets_has_no_answer",
     {"Вопрос без ответа"}, {asked("1", "Вопрос без ответа")}},
    {"answer_without_a_closing_bracket_runs_to_the_end",
     {"Вопрос [ответ до конца"}, {answered("1", "Вопрос", "ответ до конца")}},
    {"only_the_first_brackets_count",
     {"Вопрос [ответ] Зачёт: [тоже] ещё"},
     {answered("1", "Вопрос", "ответ", "Зачёт: [тоже] ещё")}},
    {"closing_bracket_before_the_opening_one_is_question_text",
     {"Что ] значит [это]"}, {answered("1", "Что ] значит", "это")}},
    {"empty_brackets_are_an_empty_answer",
     {"Вопрос []"}, {answered("1", "Вопрос", "")}},
    {"the_marker_of_marking_is_left_off",
     {"Вопрос [ответ]@", "Без ответа@", "@"},
     {answered("1", "Вопрос", "ответ"), asked("2", "Без ответа")}},
    {"an_at_sign_inside_the_text_stays",
     {"Где @ стоит? [в середине]"}, {answered("1", "Где @ стоит?", "в середине")}},
    {"carriage_returns_and_blanks_around_the_parts_are_trimmed",
     {"  Вопрос  [  ответ  ]  Зачёт  \r"}, {answered("1", "Вопрос", "ответ", "Зачёт")}},
    {"mixed_numbered_and_new_lines_count_by_place",
     {"1. Первый [а]", "Новый [б]"}, {answered("1", "Первый", "а"), answered("2", "Новый", "б")}},
};

class PrintedLines : public testing::TestWithParam<LinesCase>
{
};

// The size is checked with ASSERT first so the loop never indexes past either vector; SCOPED_TRACE
// puts the index into each field's failure.
TEST_P(PrintedLines, AreTakenApartIntoNumberQuestionAndAnswer)
{
    const LinesCase &row = GetParam();
    const std::vector<PrintedQuestion> printed = printedQuestions(row.lines);
    ASSERT_EQ(printed.size(), row.printed.size());
    for (std::size_t i = 0; i < printed.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(printed[i].number, row.printed[i].number);
        EXPECT_EQ(printed[i].question, row.printed[i].question);
        EXPECT_EQ(printed[i].hasAnswer, row.printed[i].hasAnswer);
        EXPECT_EQ(printed[i].answer, row.printed[i].answer);
        EXPECT_EQ(printed[i].rest, row.printed[i].rest);
    }
}

// Test names come from the rows' names, which hold only letters, digits and underscores, as gtest
// requires.
INSTANTIATE_TEST_SUITE_P(Quiz, PrintedLines, testing::ValuesIn(linesCases),
                         [](const testing::TestParamInfo<LinesCase> &info) {
                             return std::string(info.param.name);
                         });

// A round trip for each of the three layouts, then the exact words. Every near miss must give
// nullopt: empty, wrong case, singular, trailing space and non-ASCII. So the lookup matches whole
// words exactly and is case-sensitive.
TEST(PrintLayoutNames, AreTheCommandLinesWordsAndNothingElse)
{
    for (PrintLayout layout : {PrintLayout::Host, PrintLayout::Teams, PrintLayout::Answers})
        EXPECT_EQ(printLayoutNamed(printLayoutName(layout)), layout);
    EXPECT_EQ(printLayoutName(PrintLayout::Host), "host");
    EXPECT_EQ(printLayoutName(PrintLayout::Teams), "teams");
    EXPECT_EQ(printLayoutName(PrintLayout::Answers), "answers");
    for (const char *wrong : {"", "Host", "team", "answers ", "ведущий"})
        EXPECT_EQ(printLayoutNamed(wrong), std::nullopt) << wrong;
}

} // namespace
