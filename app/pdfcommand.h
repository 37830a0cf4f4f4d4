// SPDX-License-Identifier: GPL-3.0-or-later
// quizgen --pdf: a saved quiz file made into a PDF without a window or a display.
#pragma once

struct CommandLine;

// Makes the PDF the command asks for. Returns the exit code: 0, or 1 after one line on the
// standard error that names the problem, with nothing written.
int makeQuizPdf(const CommandLine &command);
