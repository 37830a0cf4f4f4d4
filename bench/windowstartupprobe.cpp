// SPDX-License-Identifier: GPL-3.0-or-later
// The real main window's start-up on a base, alone in a fresh process: the application made,
// the window built and opened on the base, shown and painted once, then the process ends
// without the closing sequence. The window's start-up benchmark times it from outside.
// Usage: quizgen_window_startup_probe BASE

#include "app/Unit1.h"
#include "quiz/random.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quizgen_window_startup_probe BASE\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("quizgen"));
    TForm1 form(freshSeed, argv[1]);
    // A base the window could not open ends it at once: that would time nothing.
    if (form.terminateRequested())
        return 1;
    form.show();
    QApplication::processEvents();
    form.hide();
    return 0;
}
