// What quizgen's command line asks for: the window on a base, or only its help or version.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

struct CommandLine
{
    enum class Action { OpenWindow, ShowHelp, ShowVersion, Refuse };

    Action action = Action::OpenWindow;
    // PATH: a base file of any name, or a folder holding quorbase.txt.
    std::optional<QString> basePath;
    // Without PATH, ask for the base in a file dialog instead of taking quorbase.txt from the
    // current folder: how the desktop menu starts the program, in the home folder.
    bool askForBase = false;
    // Refuse: one line that names the bad argument.
    QString error;
};

// The arguments as the program got them, the program's name first.
CommandLine parseCommandLine(const QStringList &arguments);

QString helpText();
QString versionText();

// The option that starts the program with the open dialog when it is given no PATH.
inline constexpr const char *AskForBaseOption = "ask-for-base";
