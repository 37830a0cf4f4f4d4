// SPDX-License-Identifier: GPL-3.0-or-later
// Answers the modal dialogs a test provokes, in order, as a user would: a timer waits until
// QApplication::activeModalWidget() is a dialog not yet answered, records what it asked, and
// answers it. A dialog nobody expected is recorded, closed and reported as a failure; an answer
// left unused when the test ends is a failure too.
#pragma once

#include "support/askeddialog.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

class QWidget;

class ModalAnswers
{
public:
    using Answer = std::function<void(QWidget *dialog)>;

    ModalAnswers();
    ~ModalAnswers();
    ModalAnswers(const ModalAnswers &) = delete;
    ModalAnswers &operator=(const ModalAnswers &) = delete;

    ModalAnswers &then(Answer answer);

    // What was asked, in order, as "kind: title: text".
    QStringList asked() const;
    const QList<AskedDialog> &dialogs() const { return m_asked; }

    // Presses the button with this caption.
    static Answer press(const QString &caption);
    // Sends a key to the widget that has the focus in the dialog.
    static Answer key(int key);
    // Asks the dialog to close as a window manager's close box (or Alt+F4) does.
    static Answer closeWindow();
    // Chooses this file name in a save or open dialog and confirms it.
    static Answer chooseFile(const QString &path);
    // Cancels a save or open dialog.
    static Answer cancel();
    // Gives up a wait for a busy base in the window that offers it, keeping what that window
    // said and its buttons' captions.
    static Answer giveUpWaiting(QString &label, QStringList &buttons);

private:
    void poll();

    QTimer m_timer;
    QList<Answer> m_answers;
    QList<AskedDialog> m_asked;
    QPointer<QWidget> m_lastAnswered;
    QElapsedTimer m_sinceAnswer;
};
