// SPDX-License-Identifier: GPL-3.0-or-later
// What quizgen's command line asks for: the window on a base, a game on a saved quiz, a PDF of
// one, or only its help or version.
#pragma once

#include "quiz/printedquiz.h"

#include <QString>
#include <QStringList>
#include <optional>

struct CommandLine
{
    enum class Action { OpenWindow, ShowHelp, ShowVersion, MakePdf, Present, Refuse };

    Action action = Action::OpenWindow;
    // PATH: a base file of any name, or a folder holding quorbase.txt.
    std::optional<QString> basePath;
    // Without PATH, ask for the base in a file dialog instead of taking quorbase.txt from the
    // current folder: how the desktop menu starts the program, in the home folder.
    bool askForBase = false;
    // Refuse: one line that names the bad argument.
    QString error;
    // MakePdf: the quiz file, the layout and title of the sheet, and where the PDF goes.
    // Present: the quiz file and the game's title.
    PrintLayout pdfLayout = PrintLayout::Host;
    std::optional<QString> title;
    QString quizFile;
    QString pdfFile;
};

// The arguments as the program got them, the program's name first.
CommandLine parseCommandLine(const QStringList &arguments);

// Whether the arguments ask for a PDF, whatever else is wrong with them: the answer, a PDF or a
// refusal, then needs no display.
bool asksForPdf(const QStringList &arguments);
// Whether they ask for a game, whose --title is its own: Qt would take it for its first window's.
bool asksForPresent(const QStringList &arguments);

QString helpText();
QString versionText();

// The option that starts the program with the open dialog when it is given no PATH.
inline constexpr const char *AskForBaseOption = "ask-for-base";
