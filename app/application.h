// SPDX-License-Identifier: GPL-3.0-or-later
// What the application object gives every window: its title, taken from the executable's name,
// and its default failure handler.
#pragma once

#include "lines/failures.h"

#include <QString>
#include <exception>
#include <new>
#include <string>

// The title the application is known by: the executable's file name up to its first ".",
// every character after the first in lower case.
QString titleFromExecutable(const QString &executablePath);

// What the window says when memory runs out, wherever the allocation failed (Qt's or ours).
inline constexpr const char *OutOfMemoryText = "Недостаточно памяти";

// The failure's message in the window's words: the program's own failures with the system's
// reason after them, memory that ran out and the system's failures in Russian.
std::string failureMessage(const std::exception &failure);

// The text the default failure handler shows: the failure's message with a full stop added
// when it is not empty and its last character sorts after "." in the code page.
QString failureText(const std::exception &failure);

class QTranslator;

// Loads Qt's own Russian texts (its file, print and message dialogs, its standard buttons) into
// the translator and installs it: the interface is Russian whatever the user's locale. False
// when they are not installed (Debian's qt6-translations-l10n).
bool installQtTranslations(QTranslator &translator);

// The default failure handler: a message box with the application's title, the stop icon, OK
// and the failure's text. The program goes on afterwards.
void showFailure(const std::exception &failure);

// Runs a handler at the edge of the event loop: a failure that leaves it goes to the default
// failure handler, so no exception ever crosses Qt's event loop. Returns whether the handler
// ran to its end.
template <typename Handler>
bool runGuarded(Handler &&handler)
{
    try {
        handler();
        return true;
    } catch (const std::exception &failure) {
        showFailure(failure);
    } catch (...) {
        showFailure(Exception(""));
    }
    return false;
}
