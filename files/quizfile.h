// The quiz file: the quiz pane's text, written under the name the user chose with ".txt"
// appended in every case.
#pragma once

#include <string>

class LineList;

std::string quizTargetName(const std::string &chosenName);

// Throws EFCreateError when the target cannot be created; the old file of that name, if any,
// stays whole when a save fails.
void saveQuiz(const LineList &quiz, const std::string &target);
