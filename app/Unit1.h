// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: the menu from which every command is given, the quiz pane the user edits,
// and the base pane holding the questions not yet drawn.
//
// The window's parts keep the names the program has always had; each command's handler is its
// item's name followed by "Click" (N5 → N5Click). What each name is:
//
// | name         | what the user sees                        | what it does                       |
// |--------------|-------------------------------------------|------------------------------------|
// | TForm1       | the main window                           | FormCreate: start-up; FormClose    |
// | MainMenu1    | the menu bar                              |                                    |
// | N1           | menu "Файл"                               |                                    |
// | N5           | "Сохранить вопросы к викторине"           | saves the quiz, ".txt" appended    |
// | N17          | "Печать…"                                 | the quiz on paper, preview or PDF  |
// | N12          | "Выход"                                   | closes as the close box does       |
// | N6           | menu "Правка"                             |                                    |
// | N7           | "Добавить 1 вопрос"                       | draws 1 question into the quiz     |
// | N51          | "Добавить 5 вопросов"                     | draws 5                            |
// | N101         | "Добавить 10 вопросов"                    | draws 10                           |
// | N201         | "Добавить 20 вопросов"                    | draws 20                           |
// | N401         | "Добавить 40 вопросов"                    | draws 40                           |
// | N2           | separator                                 |                                    |
// | N3           | "Считать строки"                          | counts the quiz's lines            |
// | N15          | separator                                 |                                    |
// | N9           | "Сортировать по возрастанию длины ответа" | sorts by answer, shortest first    |
// | N4           | "Сортировать по убыванию длины ответа"    | sorts by answer, longest first     |
// | N10          | separator                                 |                                    |
// | N8           | "Нумеровать строки"                       | puts "1. ", "2. " … before lines   |
// | N11          | separator                                 |                                    |
// | N14          | "Добавить @"                              | ends every line with "@"           |
// | N13          | menu "База"                               |                                    |
// | N16          | "Осталось строк в базе"                   | counts the base file's questions   |
// | N18          | "История…"                                | the history; returns to the base   |
// | N19          | "Добавить вопросы из файла…"              | imports a file after a preview     |
// | PageControl1 | the pages under the menu                  | only the quiz's page is shown      |
// | TabSheet1    | page "Вопросы к викторине"                | holds Memo1                        |
// | TabSheet2    | page "База", its tab hidden               | empty: the base is in Memo2        |
// | Memo1        | the quiz pane                             | the quiz the host edits            |
// | Memo2        | nothing: the base, never shown            | the stored lines not yet drawn     |
// | SaveDialog1  | the save dialog of N5 and of closing      | offers the name chosen last        |
#pragma once

#include "app/drawundo.h"
#include "basekind/basekind.h"
#include "bases/questionbase.h"
#include "files/basefile.h"
#include "lines/memorylinelist.h"
#include "panes/opendialog.h"
#include "panes/plaintextlines.h"
#include "panes/savedialog.h"
#include "quiz/random.h"

#include <QMainWindow>
#include <QPointer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class EServerFailure;
class GameSession;
class QAction;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QTabWidget;

// What a close handler tells the window to do.
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

class TForm1 : public QMainWindow
{
    Q_OBJECT

public:
    // Where the random generator's seed comes from; tests pass a fixed one.
    using Seed = std::function<std::uint32_t()>;

    // baseFile: the full path of the base to work on, or a server base's connection string
    // (bases/basename.h); empty for quorbase.txt in the current folder.
    explicit TForm1(Seed seed = freshSeed, std::string baseFile = {}, QWidget *parent = nullptr);
    ~TForm1() override;

    // Set when start-up found no base to work on: the program is to end before any command.
    bool terminateRequested() const { return m_terminateRequested; }

    QMenuBar *MainMenu1;
    QMenu *N1;
    QAction *N5;
    QMenu *N6;
    QAction *N7;
    QAction *N8;
    QTabWidget *PageControl1;
    QWidget *TabSheet1;
    QWidget *TabSheet2;
    QPlainTextEdit *Memo1;
    // The base is never shown, and a widget could not hold a base of a million lines cheaply.
    MemoryLineList Memo2;
    SaveDialog SaveDialog1;
    QAction *N3;
    QAction *N9;
    QAction *N14;
    QAction *N15;
    QAction *N51;
    QAction *N101;
    QAction *N201;
    QAction *N401;
    QAction *N2;
    QAction *N4;
    QAction *N10;
    QAction *N11;
    QAction *N12;
    QMenu *N13;
    QAction *N16;
    // "Печать…": the quiz on paper or in a PDF.
    QAction *N17;
    // "История…": what the base's history records, with returns to the base from it.
    QAction *N18;
    // "Добавить вопросы из файла…": a source file's questions into the base, after a preview.
    QAction *N19;
    // "Игра": running a game on the quiz, after "База".
    QMenu *N20;
    // "Начать игру…" (F5): the quiz on the teams' screen and the host's panel.
    QAction *N21;

    // The full path of the base file, set once at start-up; empty for a base on a server.
    std::string BaseFileName;

    // A base on a server, which the window reaches through QuestionBase and never loads: the
    // base pane stays empty.
    bool onServer() const { return m_server != nullptr; }
    // The base as the window names it: the file's path, or user@host/database.
    QString shownBaseName() const;

    void FormCreate();
    void FormClose(TCloseAction &Action);

    void N5Click();
    void N12Click();
    void N7Click();
    void N51Click();
    void N101Click();
    void N201Click();
    void N401Click();
    void N3Click();
    void N9Click();
    void N4Click();
    void N8Click();
    void N14Click();
    void N16Click();
    void N17Click();
    void N18Click();
    void N19Click();
    void N21Click();

    std::string FoldText(std::string line) const;
    int AnswerLength(std::string line) const;
    void SwapLines(int a, int b);

    // The quiz pane's line list.
    LineList &quizLines() { return m_quizLines; }

    // How long a command waits for the base file while other windows or programs hold it.
    void setBaseLockWait(std::chrono::milliseconds limit) { m_baseLockWait = limit; }

    // The quiz pane's context menu as the pane shows it; the caller owns it.
    QMenu *quizContextMenu();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenu();
    void buildPages();
    void drawBatch(int count);
    void drawFromBase(int count);
    // Runs an operation on the base file that waits for others' lock with the busy cursor over
    // the quiz pane, from when the waiting starts until the operation ends. A server that keeps
    // the window waiting (busy, or not answering) is waited for the same way.
    void waitingForBase(const std::function<void(const LockWait &wait)> &operation);
    // The same, where a file that is no base now gets start-up's message, and a change the
    // server refused its own. Returns whether the operation ran to its end. On a server, a
    // draw whose outcome was lost is settled first.
    bool onBaseFile(const std::function<void(const LockWait &wait)> &operation);
    // A failure of the server base said as the window says it: `change` for an operation
    // that would have changed the base.
    void showServerFailure(const EServerFailure &failure, bool change);
    // Learns whether a draw whose connection was lost after its commit went through, and if it
    // did, puts its questions in the quiz as a draw of their own.
    void settleLostDraw(const LockWait &wait);
    // A draw's questions, in stored form, into the quiz as one step of its undo.
    void putDrawInQuiz(const DrawnQuestions &drawn);
    void openServerBase();
    void N18ClickOnServer();
    void N19ClickOnServer(const QString &source);
    // The history window's "Сохранить…": an event's questions through the save dialog, as a
    // quiz is saved.
    void saveEventAsQuiz(const std::vector<Line> &readable);
    void showCannotOpenBase(const Exception &failure);
    // Start-up's message for a file that is never a base (a history, a PDF).
    void showNotABase(const FileLook &look);
    // Asked when the base file reads like a readable text; true for "Открыть".
    bool askToOpenReadableText(const FileLook &look);
    // Undo and redo in the quiz pane, draws giving their questions back and taking them again.
    void undoInQuiz(bool undo);
    // Saves the quiz (or other lines in the quiz file's form) under the chosen name with ".txt"
    // appended. A name that is a base's or a history's is refused with a message of its own, and
    // nothing is written. Where the file cannot be created, `cannotSave` says so with the reason.
    // Other failures go on to the caller.
    enum class QuizSaved { Saved, CannotCreate, Refused };
    QuizSaved saveQuizAs(const LineList &quiz, const QString &chosenName, QString *cannotSave);

    PlainTextLines m_quizLines;
    BaseFile m_baseFile;
    std::unique_ptr<QuestionBase> m_server;
    std::unique_ptr<DrawnQuestionsStore> m_drawStore;
    DrawUndo m_drawUndo;
    Seed m_seed;
    std::string m_baseFileGiven;
    RandomGenerator m_random;
    std::chrono::milliseconds m_baseLockWait = LockWait{}.limit;
    bool m_terminateRequested = false;
    // Remembers where the last PDF went, from one printing to the next.
    SaveDialog m_pdfDialog;
    // Remembers the folder of the last source of questions.
    OpenDialog m_sourceDialog;
    // The game running on the quiz, if one is: one at a time.
    QPointer<GameSession> m_game;
};

extern TForm1 *Form1;
