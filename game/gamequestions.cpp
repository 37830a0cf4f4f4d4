// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/gamequestions.h"

#include "lines/checksum.h"
#include "quiz/printedquiz.h"

std::vector<GameQuestion> gameQuestions(const std::vector<std::string> &quizLines)
{
    // A line is read as the printed sheets read it, so that the screen and the paper the teams
    // hold number the questions alike.
    std::vector<GameQuestion> questions;
    for (PrintedQuestion &printed : printedQuestions(quizLines))
        questions.push_back({std::move(printed.number), std::move(printed.question),
                             printed.hasAnswer, std::move(printed.answer),
                             std::move(printed.rest)});
    return questions;
}

std::string quizKey(const std::vector<GameQuestion> &questions)
{
    // Every part ends with a byte no part holds, so that moving text from one part to the next
    // makes another key.
    std::string text;
    for (const GameQuestion &question : questions) {
        for (const std::string *part :
             {&question.number, &question.question, &question.answer, &question.accepted}) {
            text += *part;
            text += '\x1f';
        }
        text += question.hasAnswer ? '1' : '0';
        text += '\x1e';
    }
    return hex64(fnv1a64(text));
}
