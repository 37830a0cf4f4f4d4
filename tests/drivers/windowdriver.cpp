// SPDX-License-Identifier: GPL-3.0-or-later
// The program's main window in a process of its own, steered over standard input: tests run
// several at once on one base, let other programs write it meanwhile, and kill them.
//
// Commands, one a line; the answer to each ends with the line "done":
//   draw K        the draw command of the menu for K questions (1, 5, 10, 20 or 40); prints
//                 "drew" and then each line it added to the quiz, in hex ("-" for an empty one)
//   count         the base's count command
//   undo          Ctrl+Z in the quiz pane; prints "quiz N", the questions the quiz then holds
//   close ANSWER  closes the window as its close box does, answering the closing question with
//                 ANSWER ("Да" or "Нет"); prints "closed", and ends, or "open"
// Every dialog a command raises is printed as "asked KIND: TEXT" and answered: OK for a
// message, the given answer for the yes/no question, cancel for the save dialog. Start-up
// prints what it asked, then "ready", or "ended" when it found no base to work on.
// Usage: window_driver [LOCK_WAIT_MS]; the base is quorbase.txt in the current folder.

#include "app/Unit1.h"
#include "support/askeddialog.h"
#include "support/drawcommands.h"
#include "support/hexlines.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <iostream>
#include <string>

namespace {

QString closingAnswer = QStringLiteral("Нет");
QStringList asked;

void answerModalDialogs()
{
    QWidget *dialog = QApplication::activeModalWidget();
    if (dialog == nullptr || !dialog->isVisible())
        return;
    const AskedDialog question = describeDialog(dialog);
    asked << question.kind + QStringLiteral(": ") + question.text;
    if (auto *form = qobject_cast<TYesNoDialogForm *>(dialog))
        (closingAnswer == QStringLiteral("Да") ? form->ButtonYes : form->ButtonNo)->click();
    else if (auto *box = qobject_cast<QMessageBox *>(dialog))
        box->accept();
    else if (auto *files = qobject_cast<QFileDialog *>(dialog))
        files->reject();
}

void printAsked()
{
    for (const QString &question : std::as_const(asked))
        std::cout << "asked " << question.toStdString() << "\n";
    asked.clear();
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quizgen"));
    QTimer answering;
    QObject::connect(&answering, &QTimer::timeout, &answerModalDialogs);
    answering.start(5);

    TForm1 form;
    if (argc > 1)
        form.setBaseLockWait(std::chrono::milliseconds(std::stoi(argv[1])));
    printAsked();
    if (form.terminateRequested()) {
        std::cout << "ended" << std::endl;
        return 0;
    }
    form.show();
    std::cout << "ready" << std::endl;

    std::string command;
    while (std::cin >> command) {
        if (command == "draw") {
            int count = 0;
            std::cin >> count;
            QAction *item = drawCommand(form, count);
            if (item == nullptr) {
                std::cout << "no command draws " << count << "\ndone" << std::endl;
                continue;
            }
            const int before = form.quizLines().count();
            item->trigger();
            printAsked();
            std::cout << "drew";
            for (int i = before; i < form.quizLines().count(); ++i)
                std::cout << " " << hexLine(form.quizLines().line(i));
            std::cout << "\n";
        } else if (command == "count") {
            form.N16->trigger();
            printAsked();
        } else if (command == "undo") {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
            QApplication::sendEvent(form.Memo1, &down);
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_Z, Qt::ControlModifier);
            QApplication::sendEvent(form.Memo1, &up);
            printAsked();
            int questions = 0;
            for (int i = 0; i < form.quizLines().count(); ++i)
                questions += form.quizLines().line(i).empty() ? 0 : 1;
            std::cout << "quiz " << questions << "\n";
        } else if (command == "close") {
            std::string answer;
            std::cin >> answer;
            closingAnswer = QString::fromStdString(answer);
            form.close();
            printAsked();
            if (!form.isVisible()) {
                // The program ends with its window.
                std::cout << "closed\ndone" << std::endl;
                return 0;
            }
            std::cout << "open\n";
        } else {
            std::cout << "unknown command " << command << "\n";
        }
        std::cout << "done" << std::endl;
    }
    return 0;
}
