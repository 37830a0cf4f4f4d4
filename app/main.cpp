// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry: the application, its one main window and the message loop.

#include "app/application.h"
#include "app/startup.h"

#include <QApplication>
#include <QIcon>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const std::optional<int> exitCode = answerWithoutWindow(arguments))
        return *exitCode;

    QApplication application(argc, argv);
    QTranslator qtTranslations;
    installQtTranslations(qtTranslations);
    QApplication::setApplicationName(titleFromExecutable(QApplication::applicationFilePath()));
    // Lets the desktop match the window with the menu entry and its icon; the icon is found
    // once the program is installed.
    QGuiApplication::setDesktopFileName(QStringLiteral(QUIZGEN_APP_ID));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(QUIZGEN_APP_ID)));
    return runQuizgen(QApplication::arguments());
}
