// SPDX-License-Identifier: GPL-3.0-or-later
// What the program's windows share: their font, its message box, the busy cursor, a command's
// step of undo, and file names as the windows show them.
#pragma once

#include <QString>
#include <QTextCursor>
#include <string>

class Exception;
class QFont;
class QPlainTextEdit;

// "MS Sans Serif" at the given pixel height, or a plain sans-serif face with Cyrillic glyphs
// standing in for it where it is missing.
QFont msSansSerif(int pixelSize);

// The application's title, the caption of its message boxes.
QString applicationTitle();

// The plain message box: the text, one "OK" button and the application's title, centred on
// the screen; returns when the user closes it.
void ShowMessage(const QString &text);

// Shows the busy cursor over the text area of a pane while it lives, and the pane's usual
// text cursor again afterwards, also when a failure ends the work early.
class BusyCursor
{
public:
    explicit BusyCursor(QPlainTextEdit *pane);
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

private:
    QPlainTextEdit *m_pane;
};

// Groups the changes of one command into one step of the pane's undo, and lays the pane out
// once at the end instead of after every line.
class UndoStep
{
public:
    explicit UndoStep(QPlainTextEdit *pane);
    ~UndoStep();
    UndoStep(const UndoStep &) = delete;
    UndoStep &operator=(const UndoStep &) = delete;

private:
    QTextCursor m_cursor;
};

// The text of a message that reports a failed read, write or lock, with the failure's reason
// after it in the window's words, where the system gave one: "Не удаётся сохранить файл X: нет
// места на диске".
QString withFailureReason(const QString &text, const Exception &failure);

// A file name as the file system has it (bytes in the locale's encoding) and as the windows
// show it.
QString fromPath(const std::string &path);
std::string toPath(const QString &path);
