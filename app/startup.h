// SPDX-License-Identifier: GPL-3.0-or-later
// How the program starts: on the base its command line names, on one chosen in the open dialog,
// or, given neither, on quorbase.txt in the current folder.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

struct CommandLine;

// The base file that PATH names, as a full path against the current folder: PATH itself, or
// quorbase.txt inside it when it is a folder. Whatever is there (nothing, a FIFO) is left to the
// window's loading, which refuses what it cannot open with its own message.
std::string baseFileFromPath(const QString &path);

// Asks for the base with Qt's open dialog, opened in the folder of the base used last. Nothing
// when the user cancels. A name that does not exist is returned too: start-up offers to make it.
std::optional<std::string> askForBaseFile();

// Where the open dialog starts next time. Kept in the user's settings.
void rememberBaseFolder(const std::string &baseFile);
QString rememberedBaseFolder();

// The arguments without the options Qt's application object takes for itself; with
// `keepTitle`, --title stays, for a command whose title it is.
QStringList withoutQtOptions(const QStringList &arguments, bool keepTitle = false);

// The arguments Qt's application object is to see: where the program's own command takes
// --title (a game's), without it and its value, which Qt would take under X11 for the title of
// its first window. Points into `argv`.
std::vector<char *> argumentsForQt(int argc, char *argv[]);

// Answers --help, --version, --pdf and every bad argument before the application exists, so
// that they need no display. Nothing when the arguments ask for the window.
std::optional<int> answerWithoutWindow(const QStringList &arguments);

// Runs the program within its application object; returns the exit code. `arguments` as
// QApplication leaves them.
int runQuizgen(const QStringList &arguments);
// The same for arguments that QApplication did not see whole (argumentsForQt()).
int runQuizgen(const CommandLine &command);
