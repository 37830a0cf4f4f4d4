// SPDX-License-Identifier: GPL-3.0-or-later
// The questions of a game, from the quiz's lines as they stand: an empty line is no question, a
// number that "Нумеровать строки" put in front stays the question's number, and the "@" of
// "Добавить @" is the computer's mark, not part of the text. Text in UTF-8.
#pragma once

#include <string>
#include <vector>

struct GameQuestion
{
    std::string number;   // as the quiz and its printed sheets show it
    std::string question; // the text before the answer
    bool hasAnswer = false;
    std::string answer;
    std::string accepted; // what follows the answer ("Зачёт: …")

    friend bool operator==(const GameQuestion &, const GameQuestion &) = default;
};

std::vector<GameQuestion> gameQuestions(const std::vector<std::string> &quizLines);

// What a game on these questions is known by: the same questions in the same order give the same
// key, however their lines came (the pane, a saved quiz file), so that a game started again on
// the quiz finds the one it left. 16 hex digits.
std::string quizKey(const std::vector<GameQuestion> &questions);
