// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry: the application, its one main window and the message loop.

#include "app/application.h"
#include "app/commandline.h"
#include "app/startup.h"

#include <QApplication>
#include <QIcon>
#include <QTranslator>
#include <vector>

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const std::optional<int> exitCode = answerWithoutWindow(arguments))
        return *exitCode;

    std::vector<char *> qtArguments = argumentsForQt(argc, argv);
    int qtArgumentCount = int(qtArguments.size()) - 1;
    // Parsed before Qt takes its options: a game's --title would be taken for a window's.
    const CommandLine command =
        parseCommandLine(withoutQtOptions(arguments, asksForPresent(arguments)));
    QApplication application(qtArgumentCount, qtArguments.data());
    QTranslator qtTranslations;
    installQtTranslations(qtTranslations);
    QApplication::setApplicationName(titleFromExecutable(QApplication::applicationFilePath()));
    // Lets the desktop match the window with the menu entry and its icon; the icon is found
    // once the program is installed.
    QGuiApplication::setDesktopFileName(QStringLiteral(QUIZGEN_APP_ID));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(QUIZGEN_APP_ID)));
    if (command.action == CommandLine::Action::Present)
        return runQuizgen(command);
    return runQuizgen(QApplication::arguments());
}
