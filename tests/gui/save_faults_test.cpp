// Every save the window makes, failed at every step it has: after each count of bytes written,
// at the flush and at the rename. Whatever step fails, the file on disk is whole, the old one or
// the new one, no temporary file is left beside it, the user is told, and the window is still
// there to try again.

#include "app/Unit1.h"
#include "files/savefile.h"
#include "gui/modalanswers.h"
#include "panes/cp1251.h"
#include "quiz/foldtext.h"
#include "support/scratchfolder.h"

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>
#include <gtest/gtest.h>
#include <iostream>
#include <vector>

namespace {

const std::string readable = Cp1251::encode(u"Кто написал «Муму»? [Тургенев]");
// Three equal lines, so that whichever line a draw takes, one fewer is left; lone LF, lone CR
// and no final break, so that the new file differs in its line ends as well as in its length.
const std::string stored = storedForm(readable);
const std::string oldBase = stored + "\n" + stored + "\r" + stored;
const std::string newBase = stored + "\r\n" + stored;

const std::string oldQuiz = "old quiz, kept whole\r\n";
const QString quizPane =
    QStringLiteral("1. Столица Франции? [Париж]\n2. Самая длинная река? [Нил]\n");
const std::string newQuiz =
    Cp1251::encode(u"1. Столица Франции? [Париж]\r\n2. Самая длинная река? [Нил]\r\n");

const QString askSave = QStringLiteral("yesno: Выход из программы: Сохранить викторину?");
const QString saveDialog = QStringLiteral("save: : ");
const QString writeError = QStringLiteral("failure: quizgen: Stream write error.");

enum class Step { Bytes, Flush, Rename };

struct FaultPoint
{
    std::string name;
    Step step;
    SaveFaults faults;
    bool fails; // a byte count equal to the content's size lets the write end as it should
};

// Every byte count from none to the whole content, then the flush and the rename.
std::vector<FaultPoint> faultPoints(std::size_t contentSize)
{
    std::vector<FaultPoint> points;
    for (std::size_t bytes = 0; bytes <= contentSize; ++bytes) {
        SaveFaults faults;
        faults.failAfterBytes = bytes;
        points.push_back(
            {"after " + std::to_string(bytes) + " of " + std::to_string(contentSize) + " bytes",
             Step::Bytes, faults, bytes < contentSize});
    }
    SaveFaults flush;
    flush.failAtFlush = true;
    points.push_back({"at the flush", Step::Flush, flush, true});
    SaveFaults rename;
    rename.failAtRename = true;
    points.push_back({"at the rename", Step::Rename, rename, true});
    return points;
}

// One string to compare, so that a failure prints readable text.
std::string lines(const QStringList &list)
{
    return list.join(u'\n').toStdString();
}

// A main window closed by an earlier run told the application to quit; with no event loop of its
// own running in the tests, the request stays pending and would end every later modal run at
// once. A loop of the application's own clears it when it ends.
void forgetAnEarlierQuit()
{
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QApplication::exec();
}

// Sets the faults just before the answer, so that they hit the save the answer starts and not
// the base write-back that came before it.
ModalAnswers::Answer withFaults(const SaveFaults &faults, ModalAnswers::Answer answer)
{
    return [faults, answer](QWidget *dialog) {
        setSaveFaultsForTesting(faults);
        answer(dialog);
    };
}

class SaveFaultInjection : public testing::Test
{
protected:
    void SetUp() override { folder.enter(); }
    // A failed assertion must not leave faults armed for the tests after this one.
    void TearDown() override { setSaveFaultsForTesting({}); }

    static void TearDownTestSuite()
    {
        std::cout << "[ figure   ] save fault points tried through the window: " << pointsTried
                  << std::endl;
    }

    void countTried(const std::vector<FaultPoint> &points)
    {
        int failing = 0;
        for (const FaultPoint &point : points)
            failing += point.fails ? 1 : 0;
        pointsTried += failing;
        RecordProperty("fault_points", failing);
    }

    QString path(const std::string &name) const
    {
        return QString::fromStdString(folder.file(name));
    }

    std::vector<std::string> baseAndQuiz() const { return {"quiz.txt", "quorbase.txt"}; }

    static inline int pointsTried = 0;
    ScratchFolder folder{"quizgen save faults"};
};

TEST_F(SaveFaultInjection, ClosingKeepsTheOldBaseWhenItsWriteBackFails)
{
    const auto points = faultPoints(newBase.size());
    countTried(points);
    for (const FaultPoint &point : points) {
        SCOPED_TRACE(point.name);
        forgetAnEarlierQuit();
        folder.write("quorbase.txt", oldBase);
        const QString failure =
            point.step == Step::Rename
                ? "failure: quizgen: Cannot create file " + path("quorbase.txt") + "."
                : writeError;

        ModalAnswers answers;
        if (point.fails)
            answers.then(ModalAnswers::press(QStringLiteral("OK")));
        answers.then(ModalAnswers::press(QStringLiteral("Нет")));
        TForm1 form([] { return 0; });
        ASSERT_EQ(form.Memo2.count(), 3);
        form.show();
        form.N7Click();
        ASSERT_EQ(form.quizLines().line(0), readable);

        setSaveFaultsForTesting(point.faults);
        form.close();
        setSaveFaultsForTesting({});
        if (point.fails) {
            EXPECT_TRUE(form.isVisible());
            EXPECT_EQ(readBytes(folder.file("quorbase.txt")), oldBase);
            EXPECT_EQ(folder.names(), std::vector<std::string>{"quorbase.txt"});
            EXPECT_EQ(lines(answers.asked()), lines({failure}));

            // Nothing of the base was lost with the failed attempt: the next one writes it whole.
            form.close();
        }
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(readBytes(folder.file("quorbase.txt")), newBase);
        EXPECT_EQ(folder.names(), std::vector<std::string>{"quorbase.txt"});
        EXPECT_EQ(lines(answers.asked()),
                  lines(point.fails ? QStringList{failure, askSave} : QStringList{askSave}));
        form.hide();
    }
}

TEST_F(SaveFaultInjection, SavingTheQuizKeepsTheOldFileWhenTheSaveFails)
{
    folder.write("quorbase.txt", oldBase);
    ModalAnswers answers;
    TForm1 form([] { return 0; });
    form.show();
    form.Memo1->setPlainText(quizPane);
    ASSERT_EQ(form.quizLines().bytes(), newQuiz);

    const auto points = faultPoints(newQuiz.size());
    countTried(points);
    const QString choice = path("quiz");
    for (const FaultPoint &point : points) {
        SCOPED_TRACE(point.name);
        folder.write("quiz.txt", oldQuiz);
        const QString failure =
            point.step == Step::Rename
                ? "message: quizgen: Не удаётся сохранить файл " + path("quiz.txt")
                : writeError;
        const int askedBefore = answers.asked().size();

        answers.then(ModalAnswers::chooseFile(choice));
        if (point.fails)
            answers.then(ModalAnswers::press(QStringLiteral("OK")));
        setSaveFaultsForTesting(point.faults);
        form.N5->trigger();
        setSaveFaultsForTesting({});
        QStringList expected{saveDialog};
        if (point.fails) {
            expected << failure;
            EXPECT_EQ(readBytes(folder.file("quiz.txt")), oldQuiz);
            EXPECT_EQ(folder.names(), baseAndQuiz());
            EXPECT_TRUE(form.isVisible());
            EXPECT_EQ(form.quizLines().bytes(), newQuiz);

            answers.then(ModalAnswers::chooseFile(choice));
            form.N5->trigger();
            expected << saveDialog;
        }
        EXPECT_EQ(readBytes(folder.file("quiz.txt")), newQuiz);
        EXPECT_EQ(folder.names(), baseAndQuiz());
        EXPECT_EQ(lines(answers.asked().mid(askedBefore)), lines(expected));
    }
    // The quiz saves never touched the base, which is written only on closing.
    EXPECT_EQ(readBytes(folder.file("quorbase.txt")), oldBase);
    form.hide();
}

// On closing, the base is written first and the quiz after it: a failed quiz save must keep the
// old quiz file and the window, with the base already written whole.
TEST_F(SaveFaultInjection, ClosingKeepsTheOldQuizFileWhenItsSaveFails)
{
    const auto points = faultPoints(newQuiz.size());
    countTried(points);
    for (const FaultPoint &point : points) {
        SCOPED_TRACE(point.name);
        forgetAnEarlierQuit();
        folder.write("quorbase.txt", oldBase);
        folder.write("quiz.txt", oldQuiz);
        const QString afterFailure = point.step == Step::Rename
                                         ? "yesno: Выход из программы: Не удаётся сохранить файл " +
                                               path("quiz.txt") + " \n Закрыть программу?"
                                         : writeError;

        ModalAnswers answers;
        answers.then(ModalAnswers::press(QStringLiteral("Да")))
            .then(withFaults(point.faults, ModalAnswers::chooseFile(path("quiz"))));
        if (point.fails) {
            // "Нет" to closing anyway for the yes/no question; "OK" for the failure box.
            answers
                .then(withFaults({}, ModalAnswers::press(point.step == Step::Rename
                                                             ? QStringLiteral("Нет")
                                                             : QStringLiteral("OK"))))
                .then(ModalAnswers::press(QStringLiteral("Да")))
                .then(ModalAnswers::chooseFile(path("quiz")));
        }
        TForm1 form([] { return 0; });
        form.show();
        form.N7Click();
        form.Memo1->setPlainText(quizPane);

        form.close();
        setSaveFaultsForTesting({});
        if (point.fails) {
            EXPECT_TRUE(form.isVisible());
            EXPECT_EQ(readBytes(folder.file("quiz.txt")), oldQuiz);
            EXPECT_EQ(readBytes(folder.file("quorbase.txt")), newBase);
            EXPECT_EQ(folder.names(), baseAndQuiz());
            EXPECT_EQ(form.quizLines().bytes(), newQuiz);
            EXPECT_EQ(lines(answers.asked()), lines({askSave, saveDialog, afterFailure}));
            form.close();
        }
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(readBytes(folder.file("quiz.txt")), newQuiz);
        EXPECT_EQ(readBytes(folder.file("quorbase.txt")), newBase);
        EXPECT_EQ(folder.names(), baseAndQuiz());
        const QStringList once{askSave, saveDialog};
        EXPECT_EQ(lines(answers.asked()),
                  lines(point.fails ? once + QStringList{afterFailure} + once : once));
        form.hide();
    }
}

} // namespace
