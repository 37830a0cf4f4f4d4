// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on a base kept on a PostgreSQL server (the private cluster CTest starts): it
// connects and reads nothing of the base; draws, undo and redo, returns from the history window
// and closing each go to the server as one transaction; what the server refuses leaves the quiz
// and the base as they were and is said with the server's own words; a draw whose commit's
// answer was lost is learnt on the next connection and its questions put in the quiz. After
// every step the questions left and those the history holds asked are exactly those imported.

#include "app/Unit1.h"
#include "dialogs/historydialog.h"
#include "dialogs/importdialog.h"
#include "gui/historyanswers.h"
#include "gui/importanswers.h"
#include "gui/modalanswers.h"
#include "lines/cp1251.h"
#include "quiz/foldtext.h"
#include "server/serversteps.h"
#include "server/servertest.h"
#include "support/scratchfolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

using namespace servertest;

// Questions in the stored form a base holds, each readable once decoded.
std::vector<Line> storedQuestions(int count)
{
    std::vector<Line> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(storedForm(Cp1251::encode(u"Вопрос ") + std::to_string(i) + "? [" +
                                   Cp1251::encode(u"ответ ") + std::to_string(i) + "]"));
    return lines;
}

// A URI of the private cluster's database, with a password the window must never show.
std::string uriOf(const ScratchDatabase &database, const std::string &user = "quizgen_test")
{
    return "postgresql://" + user + ":s3cret-word@/" + database.name() +
           "?host=" + clusterFolder() + "&port=5432";
}

QString returnReason(const HistoryDialog &dialog)
{
    const auto *label = dialog.findChild<QLabel *>(QStringLiteral("returnReason"));
    return label != nullptr ? label->text() : QStringLiteral("(no reason shown)");
}

void pressKey(QWidget *widget, int key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &press);
}

class ServerWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        ServerBase owner;
        owner.open(database.conninfo());
        owner.importQuestions(imported);
    }

    void TearDown() override
    {
        setServerStepWatcherForTesting({});
        if (form)
            form->hide();
        expectWhole(database, imported);
    }

    void open(const std::string &name)
    {
        form = std::make_unique<TForm1>([] { return 0; }, name);
        ASSERT_FALSE(form->terminateRequested());
        form->show();
    }

    // The quiz pane's lines, stored again, to compare with what the server holds.
    std::vector<Line> quizAsStored() const
    {
        std::vector<Line> lines;
        for (int i = 0; i < form->quizLines().count(); ++i)
            if (!form->quizLines().line(i).empty())
                lines.push_back(storedForm(form->quizLines().line(i)));
        return lines;
    }

    std::int64_t left()
    {
        ServerBase base;
        base.open(database.conninfo());
        return base.count();
    }

    std::vector<ServerEvent> history()
    {
        ServerBase base;
        base.open(database.conninfo());
        return base.history();
    }

    // The questions the history holds as asked, as a set of lines.
    std::set<Line> asked() { return askedIn(history()); }

    ScratchDatabase database;
    std::vector<Line> imported = storedQuestions(30);
    std::unique_ptr<TForm1> form;
};

// The window names the base as the server does, never with its password, and holds none of its
// questions: the count is the server's.
TEST_F(ServerWindow, OpensOnAUriWithoutLoadingTheBaseAndCountsOnTheServer)
{
    open(uriOf(database));
    ServerBase base;
    base.open(database.conninfo());
    EXPECT_TRUE(
        form->windowTitle().endsWith(QStringLiteral(" — ") + QString::fromStdString(base.name())))
        << form->windowTitle().toStdString();
    EXPECT_FALSE(form->windowTitle().contains(QStringLiteral("s3cret")));
    EXPECT_TRUE(form->BaseFileName.empty()) << "a connection string taken for a file";
    EXPECT_EQ(form->Memo2.count(), 0) << "the window loaded the base";

    ModalAnswers answers;
    answers.then(ModalAnswers::press(QStringLiteral("OK")))
        .then(ModalAnswers::press(QStringLiteral("OK")));
    form->N16->trigger();
    form->N51->trigger();
    form->N16->trigger();
    EXPECT_EQ(answers.asked(),
              QStringList({QStringLiteral("message: quizgen: Количество строк в базе: 30"),
                           QStringLiteral("message: quizgen: Количество строк в базе: 25")}));
    EXPECT_EQ(form->Memo2.count(), 0);
}

// Each draw is on the server when the command returns; Ctrl+Z returns it there, redo draws
// the same questions again, and the quiz and the base never hold a question both or neither.
TEST_F(ServerWindow, DrawUndoAndRedoAreTransactionsOnTheServer)
{
    open(database.conninfo());
    form->N51->trigger();
    form->N101->trigger();
    const std::vector<Line> drawn = quizAsStored();
    ASSERT_EQ(drawn.size(), 15u);
    EXPECT_EQ(asked(), std::set<Line>(drawn.begin(), drawn.end()));
    EXPECT_EQ(left(), 15);

    pressKey(form->Memo1, Qt::Key_Z, Qt::ControlModifier);
    const std::vector<Line> afterUndo = quizAsStored();
    EXPECT_EQ(afterUndo, std::vector<Line>(drawn.begin(), drawn.begin() + 5));
    EXPECT_EQ(asked(), std::set<Line>(afterUndo.begin(), afterUndo.end()));
    EXPECT_EQ(left(), 25);

    pressKey(form->Memo1, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(quizAsStored(), drawn);
    EXPECT_EQ(asked(), std::set<Line>(drawn.begin(), drawn.end()));
    EXPECT_EQ(left(), 15);

    // The redone draw is a draw of its own: undoing it returns that one.
    pressKey(form->Memo1, Qt::Key_Z, Qt::ControlModifier);
    pressKey(form->Memo1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(quizAsStored().empty());
    EXPECT_TRUE(asked().empty());
    EXPECT_EQ(left(), 30);
}

// "Вернуть в базу" in the history window returns the draw on the server; the window then
// lists the return, and the draw says why it cannot be returned again.
TEST_F(ServerWindow, AReturnFromTheHistoryWindowPutsTheDrawBackOnTheServer)
{
    open(uriOf(database));
    form->N51->trigger();
    form->N101->trigger();
    const std::vector<Line> drawn = quizAsStored();
    ASSERT_EQ(drawn.size(), 15u);

    ModalAnswers answers;
    answers
        .then(inHistory(
            [](HistoryDialog &dialog) {
                // The import, then the two draws.
                ASSERT_EQ(dialog.events().history().size(), 3u);
                dialog.selectEvent(1);
                EXPECT_EQ(dialog.events().history().count(1), 5u);
                EXPECT_TRUE(button(&dialog, QStringLiteral("Вернуть в базу"))->isEnabled());
            },
            QStringLiteral("Вернуть в базу")))
        .then(ModalAnswers::press(QStringLiteral("OK")))
        .then(inHistory(
            [](HistoryDialog &dialog) {
                ASSERT_EQ(dialog.events().history().size(), 4u);
                EXPECT_EQ(dialog.events().history().kind(3), HistoryKind::Return);
                dialog.selectEvent(1);
                EXPECT_FALSE(button(&dialog, QStringLiteral("Вернуть в базу"))->isEnabled());
                EXPECT_EQ(returnReason(dialog), QStringLiteral("уже возвращено"));
            },
            QStringLiteral("Закрыть")));
    form->N18->trigger();
    EXPECT_EQ(answers.asked(),
              QStringList({QStringLiteral("HistoryDialog: История вопросов: "),
                           QStringLiteral("message: quizgen: Возвращено в базу вопросов: 5."),
                           QStringLiteral("HistoryDialog: История вопросов: ")}));
    EXPECT_EQ(asked(), std::set<Line>(drawn.begin() + 5, drawn.end()));
    EXPECT_EQ(left(), 20);
    // The quiz is the host's: a return from the history leaves it as it is.
    EXPECT_EQ(quizAsStored(), drawn);
}

// Closing writes nothing more: each change is on the server already; the quiz is offered for
// saving as on a file base.
TEST_F(ServerWindow, ClosingLeavesTheServerAsTheDrawsMadeIt)
{
    open(database.conninfo());
    form->N51->trigger();
    const std::vector<ServerEvent> before = history();
    ModalAnswers answers;
    answers.then(ModalAnswers::press(QStringLiteral("Нет")));
    EXPECT_TRUE(form->close());
    EXPECT_EQ(answers.asked(),
              QStringList({QStringLiteral("yesno: Выход из программы: Сохранить викторину?")}));
    EXPECT_EQ(history().size(), before.size());
    EXPECT_EQ(left(), 25);
}

// The server refuses every new event (an administrator's trigger, as a league closing its base
// for the night would): the draw and the undo are refused with the server's own words, and
// neither the quiz nor the base changes; once the trigger is gone, the undo refused is made.
TEST_F(ServerWindow, AChangeTheServerRefusesChangesNothingAndSaysTheServersReason)
{
    open(database.conninfo());
    form->N51->trigger();
    const std::vector<Line> quiz = quizAsStored();
    PgConnection admin = database.administrator();
    admin.exec("CREATE FUNCTION public.closed_for_the_night() RETURNS trigger LANGUAGE plpgsql "
               "AS $$BEGIN RAISE EXCEPTION 'the base is closed for the night'; END$$");
    admin.exec("CREATE TRIGGER closed BEFORE INSERT ON quizgen.events FOR EACH ROW EXECUTE "
               "FUNCTION public.closed_for_the_night()");

    ModalAnswers answers;
    answers.then(ModalAnswers::press(QStringLiteral("OK")))
        .then(ModalAnswers::press(QStringLiteral("OK")));
    form->N101->trigger();
    pressKey(form->Memo1, Qt::Key_Z, Qt::ControlModifier);
    admin.exec("DROP TRIGGER closed ON quizgen.events");

    // The server's first line, without its severity and the statement it quotes.
    const QString refused = QStringLiteral("message: quizgen: Не удалось записать базу ") +
                            form->shownBaseName() +
                            QStringLiteral(": the base is closed for the night. Ничего не "
                                           "изменилось: ни викторина, ни база.");
    EXPECT_EQ(answers.asked(), QStringList({refused, refused}));
    EXPECT_EQ(quizAsStored(), quiz);
    EXPECT_EQ(asked(), std::set<Line>(quiz.begin(), quiz.end()));
    EXPECT_EQ(left(), 25);
    // The undo refused is still there to make.
    pressKey(form->Memo1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(quizAsStored().empty());
    EXPECT_EQ(left(), 30);
}

// While the server keeps the window waiting, the busy base's waiting window is shown, and its
// "Отмена" gives up with nothing drawn.
TEST_F(ServerWindow, AWaitForABusyServerCanBeGivenUp)
{
    open(database.conninfo());
    form->setBaseLockWait(std::chrono::seconds(30));
    PgConnection holder = database.administrator();
    holder.exec("BEGIN");
    holder.exec("LOCK TABLE quizgen.questions IN ACCESS EXCLUSIVE MODE");

    QString label;
    QStringList buttons;
    ModalAnswers answers;
    answers.then(ModalAnswers::giveUpWaiting(label, buttons));
    const auto start = std::chrono::steady_clock::now();
    form->N51->trigger();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    holder.exec("ROLLBACK");
    EXPECT_EQ(label, QStringLiteral("Сервер базы ") + form->shownBaseName() +
                         QStringLiteral(" занят или не отвечает. Ожидание…"));
    EXPECT_EQ(buttons, QStringList{QStringLiteral("Отмена")});
    EXPECT_TRUE(quizAsStored().empty());
    EXPECT_EQ(left(), 30);
}

// A role not granted quizgen_host connects, but every draw and the count are refused, and the
// window says it has no rights on the base.
TEST_F(ServerWindow, ARoleWithoutRightsIsToldSoAndNothingChanges)
{
    const ScratchRole stranger("stranger", false);
    database.administrator().exec("GRANT CONNECT ON DATABASE " + database.name() + " TO " +
                                  stranger.name());
    open(database.conninfo(stranger.name()));
    ModalAnswers answers;
    answers.then(ModalAnswers::press(QStringLiteral("OK")))
        .then(ModalAnswers::press(QStringLiteral("OK")));
    form->N51->trigger();
    form->N16->trigger();
    ASSERT_EQ(answers.asked().size(), 2);
    const QString name = form->shownBaseName();
    EXPECT_TRUE(name.startsWith(QString::fromStdString(stranger.name()) + u'@'))
        << name.toStdString();
    EXPECT_TRUE(
        answers.asked()[0].startsWith(QStringLiteral("message: quizgen: Не удалось записать "
                                                     "базу ") +
                                      name + QStringLiteral(": нет прав на базу ") + name +
                                      QStringLiteral(" (permission denied for ")))
        << answers.asked()[0].toStdString();
    EXPECT_TRUE(answers.asked()[0].endsWith(
        QStringLiteral("Ничего не изменилось: ни викторина, ни база.")));
    EXPECT_TRUE(answers.asked()[1].startsWith(QStringLiteral("message: quizgen: Не удаётся "
                                                             "прочитать базу ") +
                                              name + QStringLiteral(": нет прав на базу ")))
        << answers.asked()[1].toStdString();
    EXPECT_TRUE(quizAsStored().empty());
    EXPECT_EQ(left(), 30);
}

// The server's answer to a draw's commit is lost after the commit went through: the window
// says it cannot know yet; when it learns, it puts the draw's questions in the quiz and says so,
// whether on the next command (a count, a draw) or on closing.
enum class LearntOn { Count, Draw, Closing };

class LostAfterCommit : public ServerWindow, public testing::WithParamInterface<LearntOn>
{
};

TEST_P(LostAfterCommit, TheDrawIsLearntOnTheNextConnectionAndPutInTheQuiz)
{
    open(database.conninfo());
    PgConnection admin = database.administrator();
    setServerStepWatcherForTesting(loseTheConnectionOnceTheDrawIsCommitted(admin));
    ModalAnswers answers;
    answers.then(ModalAnswers::press(QStringLiteral("OK")));
    form->N51->trigger();
    setServerStepWatcherForTesting({});
    ASSERT_EQ(answers.asked().size(), 1);
    EXPECT_TRUE(answers.asked()[0].startsWith(QStringLiteral("message: quizgen: Связь с сервером "
                                                             "базы ") +
                                              form->shownBaseName() +
                                              QStringLiteral(" прервалась после того, как "
                                                             "изменение было отправлено")))
        << answers.asked()[0].toStdString();
    EXPECT_TRUE(quizAsStored().empty()) << "the quiz took questions it did not know drawn";
    const std::set<Line> drawn = asked();
    ASSERT_EQ(drawn.size(), 5u) << "the draw did not go through: nothing to learn";

    const QString learnt = QStringLiteral("message: quizgen: Вопросы, взятые из базы ") +
                           form->shownBaseName() +
                           QStringLiteral(" перед тем, как прервалась связь с сервером, записаны "
                                          "в базу и добавлены в викторину: 5.");
    if (GetParam() == LearntOn::Count) {
        answers.then(ModalAnswers::press(QStringLiteral("OK")))
            .then(ModalAnswers::press(QStringLiteral("OK")));
        form->N16->trigger();
        EXPECT_EQ(answers.asked().mid(1),
                  QStringList({learnt, QStringLiteral("message: quizgen: Количество строк в "
                                                      "базе: 25")}));
        const std::vector<Line> quiz = quizAsStored();
        EXPECT_EQ(std::set<Line>(quiz.begin(), quiz.end()), drawn);
        // The draw learnt is a draw like any: undone, it goes back.
        pressKey(form->Memo1, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(quizAsStored().empty());
        EXPECT_EQ(left(), 30);
    } else if (GetParam() == LearntOn::Draw) {
        // The draw asked for is made after the one learnt, each a step of the quiz's undo.
        answers.then(ModalAnswers::press(QStringLiteral("OK")));
        form->N7->trigger();
        EXPECT_EQ(answers.asked().mid(1), QStringList{learnt});
        const std::vector<Line> quiz = quizAsStored();
        ASSERT_EQ(quiz.size(), 6u);
        EXPECT_EQ(std::set<Line>(quiz.begin(), quiz.end() - 1), drawn);
        EXPECT_EQ(left(), 24);
        pressKey(form->Memo1, Qt::Key_Z, Qt::ControlModifier);
        const std::vector<Line> undone = quizAsStored();
        EXPECT_EQ(std::set<Line>(undone.begin(), undone.end()), drawn);
        EXPECT_EQ(left(), 25);
    } else {
        std::vector<Line> quizWhenAsked;
        answers.then(ModalAnswers::press(QStringLiteral("OK"))).then([&](QWidget *dialog) {
            quizWhenAsked = quizAsStored();
            ModalAnswers::press(QStringLiteral("Нет"))(dialog);
        });
        EXPECT_TRUE(form->close());
        EXPECT_EQ(answers.asked().mid(1),
                  QStringList({learnt, QStringLiteral("yesno: Выход из программы: Сохранить "
                                                      "викторину?")}));
        EXPECT_EQ(std::set<Line>(quizWhenAsked.begin(), quizWhenAsked.end()), drawn)
            << "the quiz offered for saving lacks the draw learnt";
        EXPECT_EQ(left(), 25);
    }
}

INSTANTIATE_TEST_SUITE_P(, LostAfterCommit,
                         testing::Values(LearntOn::Count, LearntOn::Draw, LearntOn::Closing),
                         [](const testing::TestParamInfo<LearntOn> &info) {
                             return info.param == LearntOn::Count  ? "count"
                                    : info.param == LearntOn::Draw ? "draw"
                                                                   : "closing";
                         });

// Questions from a file go to the server in one import. The server keeps out only what equals
// a question of the base byte for byte: one alike to a base's question (another case) is added.
TEST_F(ServerWindow, AnImportFromAFileKeepsOutOnlyEqualQuestions)
{
    ScratchFolder folder("server import");
    const std::string source = folder.file("source.txt");
    folder.write("source.txt", "Вопрос 0? [ответ 0]\n" // in the base
                               "ВОПРОС 1? [ОТВЕТ 1]\n" // alike to one in the base
                               "Новый вопрос? [новый ответ]\n");
    open(uriOf(database));
    ModalAnswers answers;
    answers.then(ModalAnswers::chooseFile(QString::fromStdString(source)))
        .then(inPreview(
            [](ImportDialog &dialog) {
                EXPECT_EQ(dialog.preview()->counts.added, 2);
                EXPECT_EQ(dialog.preview()->counts.inBase, 1);
                EXPECT_TRUE(dialog.preview()->twins.empty());
                EXPECT_FALSE(dialog.addAlikeBox()->isVisible())
                    << "a choice offered that the server's base does not make";
            },
            QStringLiteral("Добавить")))
        .then(ModalAnswers::press(QStringLiteral("OK")));
    form->N19->trigger();
    ASSERT_EQ(answers.asked().size(), 3);
    EXPECT_EQ(answers.asked().at(2), QStringLiteral("message: quizgen: Добавлено вопросов: 2"));
    EXPECT_EQ(left(), 32);
    const std::vector<ServerEvent> events = history();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].event.kind, HistoryKind::Import);
    imported.push_back(storedForm(Cp1251::encode(u"ВОПРОС 1? [ОТВЕТ 1]")));
    imported.push_back(storedForm(Cp1251::encode(u"Новый вопрос? [новый ответ]")));
    EXPECT_EQ(std::set<Line>(events[1].event.questions.begin(), events[1].event.questions.end()),
              std::set<Line>(imported.end() - 2, imported.end()));
}

// A server that cannot be reached: start-up says so with the server's words and the window
// ends before any command.
TEST(ServerWindowStartUp, AnUnreachableServerIsSaidAndTheWindowEnds)
{
    const std::string name =
        "postgresql://quizgen_test:s3cret-word@127.0.0.1:" + std::to_string(closedPort()) +
        "/nowhere?connect_timeout=5";
    ModalAnswers answers;
    answers.then(ModalAnswers::press(QStringLiteral("OK")));
    TForm1 form([] { return 0; }, name);
    EXPECT_TRUE(form.terminateRequested());
    ASSERT_EQ(answers.asked().size(), 1);
    EXPECT_TRUE(answers.asked()[0].startsWith(
        QStringLiteral("message: quizgen: Не удаётся открыть базу quizgen_test@127.0.0.1")))
        << answers.asked()[0].toStdString();
    EXPECT_TRUE(answers.asked()[0].contains(QStringLiteral("Connection refused")))
        << answers.asked()[0].toStdString();
    EXPECT_FALSE(answers.asked()[0].contains(QStringLiteral("s3cret")));
}

} // namespace
