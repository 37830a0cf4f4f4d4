// SPDX-License-Identifier: GPL-3.0-or-later
// The quiz file: the quiz pane's text, written under the name the user chose with ".txt"
// appended in every case.
// The on-disk protocol, its files, steps and what a kill leaves: files/PROTOCOL.md.
#pragma once

#include <string>

class LineList;

std::string quizTargetName(const std::string &chosenName);

// Whether `target` is the base at `basePath`: the same file, through any symbolic or hard link,
// or the same path where either is missing. The quiz is never saved there: it would put the
// quiz where the questions left are, and every one of them would be lost. Which other files a
// quiz is never saved over: basekind/fileguard.h.
bool isBaseFile(const std::string &target, const std::string &basePath);

// Throws EFCreateError when the target cannot be created; the old file of that name, if any,
// stays whole when a save fails.
void saveQuiz(const LineList &quiz, const std::string &target);
