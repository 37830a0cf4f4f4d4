// SPDX-License-Identifier: GPL-3.0-or-later
// The one guard every way a file is named goes through: the window's start-up and its open
// dialog, its save and PDF dialogs, `quizgen --pdf`, and every quizbase command that writes. A
// base is never taken or written where a readable file or a history stands, and a quiz, a PDF or
// quizbase's output is never written over a base, a history or its own input.
#pragma once

#include "basekind/basekind.h"

#include <optional>
#include <string>

// What to do with a file named as the base before it is read or written.
enum class BaseTargetVerdict {
    Take,   // a base, nothing, or nothing that says otherwise
    Ask,    // a readable text, a system file: taken only when the user says so (quizbase never
            // takes it)
    Refuse, // a history, a PDF: files of the program's own, never a base
};
BaseTargetVerdict verdictForBase(const FileLook &look);

// Why the file at `path`, looking as it does, is refused or asked about as a base: "Файл X — это
// история базы вопросов, а не база." The window's question goes on with its advice.
std::string notABaseText(const std::string &path, const FileLook &look, Language language);

enum class QuizTargetClash {
    Base,    // the open base, a file with a history beside it, or lines in the stored form
    History, // a base's history
    Input,   // the file the output is made from
};

struct QuizTargetRefusal
{
    QuizTargetClash clash;
    std::string target;
};

// Why nothing of a quiz may be written at `target`; nothing where it may. `openBase`: the base
// the window works on, whose history is refused too, also while either file is missing; `input`:
// the file the output is made from. Either may be empty.
std::optional<QuizTargetRefusal> refusalOfQuizTarget(const std::string &target,
                                                     const std::string &openBase = {},
                                                     const std::string &input = {});

// "Файл X — это база вопросов. Викторина не сохранена в него: выберите другое имя." in the
// window; "\"X\" is a question base: nothing written; choose another name" on the command line.
std::string quizTargetRefusalText(const QuizTargetRefusal &refusal, Language language);
