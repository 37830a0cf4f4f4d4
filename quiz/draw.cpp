// SPDX-License-Identifier: GPL-3.0-or-later
#include "quiz/draw.h"

#include "lines/linelist.h"
#include "quiz/foldtext.h"
#include "quiz/random.h"

void drawQuestion(LineList &base, LineList &quiz, RandomGenerator &random)
{
    const int lines = base.count();
    const int i = lines > 0 ? random.next() % lines : 0;
    // The whole line is drawn: cutting it would lose the rest, since the base loses all of it.
    quiz.append(readableForm(base.line(i)));
    base.remove(i);
}

void drawQuestions(LineList &base, LineList &quiz, RandomGenerator &random, int count)
{
    for (int k = 0; k < count; ++k)
        drawQuestion(base, quiz, random);
}
