// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing questions: a random base line, in its readable form, moves to the end of the quiz.
#pragma once

class LineList;
class RandomGenerator;

// One draw. An empty base gives an empty quiz line and takes no number from the generator.
void drawQuestion(LineList &base, LineList &quiz, RandomGenerator &random);

// A batch is exactly `count` single draws, each among the lines still left.
void drawQuestions(LineList &base, LineList &quiz, RandomGenerator &random, int count);
