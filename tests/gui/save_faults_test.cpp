// SPDX-License-Identifier: GPL-3.0-or-later
// Every save the window makes, failed at every I/O step it takes (the folder refusing the
// temporary file, each write, the flushes, the rename, the history's append) and with the disk
// full after each count of bytes written.
// Whatever step fails, the file on disk is whole, the old one or the new one, no temporary file
// is left, the user is told, and the window is still there to try again. A draw that cannot be
// written is not made: neither the quiz nor the base nor its history changes.

#include "app/Unit1.h"
#include "files/savefile.h"
#include "gui/modalanswers.h"
#include "lines/cp1251.h"
#include "quiz/foldtext.h"
#include "support/iofaults.h"
#include "support/panetext.h"
#include "support/scratchfolder.h"

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Three questions of one length, so that whichever a draw takes, the new base has the same
// length; lone LF, lone CR and no final break, so that the new file differs in its line ends as
// well as in its length.
const std::vector<std::string> readable = {Cp1251::encode(u"Кто написал «Муму»? [Тургенев 1]"),
                                           Cp1251::encode(u"Кто написал «Муму»? [Тургенев 2]"),
                                           Cp1251::encode(u"Кто написал «Муму»? [Тургенев 3]")};
const std::vector<std::string> stored = {storedForm(readable[0]), storedForm(readable[1]),
                                         storedForm(readable[2])};
const std::string oldBase = stored[0] + "\n" + stored[1] + "\r" + stored[2];
const std::size_t newBaseSize = stored[0].size() * 2 + 2;

// The base once the question the quiz shows was drawn from the old one.
std::string newBaseWithout(const std::string &drawn)
{
    std::vector<std::string> left;
    for (std::size_t i = 0; i < readable.size(); ++i)
        if (readable[i] != drawn)
            left.push_back(stored[i]);
    return left.size() == 2 ? left[0] + "\r\n" + left[1] : "(not one of the three)";
}

const std::string oldQuiz = "old quiz, kept whole\r\n";
const QString quizPane =
    QStringLiteral("1. Столица Франции? [Париж]\n2. Самая длинная река? [Нил]\n");
const std::string newQuiz =
    Cp1251::encode(u"1. Столица Франции? [Париж]\r\n2. Самая длинная река? [Нил]\r\n");

const QString askSave = QStringLiteral("yesno: Выход из программы: Сохранить викторину?");
const QString saveDialog = QStringLiteral("save: : ");
// The default handler's text for a short write, its reason to follow.
const QString writeError = QStringLiteral("failure: quizgen: Stream write error: ");

struct FaultPoint
{
    std::string name;
    IoFault fault;
    bool fails;          // a step the save cannot do without fails
    bool createFailure;  // reported as a file that cannot be created, not as a short write
    QString reason;      // the system's words for it
    std::optional<IoStep> step; // the step it fails
};

// A save goes on without locking its own temporary file (a cleaner that takes it for abandoned
// makes the rename fail instead) and without flushing the folder after the rename; a base's lock
// that others seem to hold is tried again.
bool goesOnWithout(IoStep step)
{
    return step == IoStep::Lock || step == IoStep::SyncFolder;
}

const FaultPoint noFaultPoint{"no fault", {}, false, false, {}, {}};

// Every fault a save can meet, from the steps it took without one (the first point): each step
// failed in turn (the folder refusing the temporary file, the writes, the flush, the rename …)
// and a disk with room for fewer bytes than it wrote.
std::vector<FaultPoint> faultPoints(const IoFaultReport &clean)
{
    std::vector<FaultPoint> points;
    for (const IoFault &fault : everyIoFault(clean)) {
        const IoStep step = stepFailedBy(fault, clean);
        points.push_back({fault.name() + ": " + nameOf(step), fault, !goesOnWithout(step),
                          step == IoStep::Create || step == IoStep::Rename,
                          QString::fromStdString(systemErrorText(errorOf(step), Language::Russian)),
                          step});
    }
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

// Arms the fault just before the answer, so that it hits the save the answer starts and not the
// base write-back that came before it; `report` receives what it met.
ModalAnswers::Answer withFault(const IoFault &fault, std::shared_ptr<IoFaultReport> *report,
                               ModalAnswers::Answer answer)
{
    return [fault, report, answer](QWidget *dialog) {
        *report = armIoFault(fault);
        answer(dialog);
    };
}

ModalAnswers::Answer disarming(ModalAnswers::Answer answer)
{
    return [answer](QWidget *dialog) {
        disarmIoFault();
        answer(dialog);
    };
}

class SaveFaultInjection : public testing::Test
{
protected:
    void SetUp() override { folder.enter(); }

    // A failed assertion must not leave faults armed for the tests after this one.
    void TearDown() override { disarmIoFault(); }

    static void TearDownTestSuite()
    {
        std::cout << "[ figure   ] save fault points tried through the window: " << pointsTried
                  << std::endl;
    }

    // The points after the first, fault-free one, which tells what they are; every point but the
    // first checks that its fault hit the step it was meant for.
    void learnPoints(std::vector<FaultPoint> &points, std::size_t at,
                     const std::shared_ptr<IoFaultReport> &report)
    {
        ASSERT_TRUE(report) << "the fault was never armed";
        if (at > 0) {
            EXPECT_EQ(report->failed, points[at].step);
            return;
        }
        ASSERT_GT(report->bytesWritten, 0u);
        for (const FaultPoint &point : faultPoints(*report))
            points.push_back(point);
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

    std::vector<std::string> baseAndQuiz() const
    {
        return {"quiz.txt", "quorbase.txt", "quorbase.txt.history"};
    }
    std::vector<std::string> baseAlone() const { return {"quorbase.txt", "quorbase.txt.history"}; }
    std::string history() const { return readBytes(folder.file("quorbase.txt.history")); }

    static inline int pointsTried = 0;
    ScratchFolder folder{"quizgen save faults"};
};

// A draw writes the base at once; when that fails, the draw is not made: the quiz, the base and
// its history stay as they were, and the user is told why. Closing then has nothing to write.
TEST_F(SaveFaultInjection, ADrawThatCannotBeWrittenIsNotMade)
{
    std::vector<FaultPoint> points{noFaultPoint};
    for (std::size_t at = 0; at < points.size(); ++at) {
        const FaultPoint point = points[at];
        SCOPED_TRACE(point.name);
        forgetAnEarlierQuit();
        folder.write("quorbase.txt", oldBase);
        std::filesystem::remove(folder.file("quorbase.txt.history"));
        ModalAnswers answers;
        if (point.fails)
            answers.then(ModalAnswers::press(QStringLiteral("OK")));
        answers.then(ModalAnswers::press(QStringLiteral("Нет")));
        TForm1 form([] { return 0; });
        ASSERT_EQ(form.Memo2.count(), 3);
        form.show();
        const std::string historyBefore = history();

        const auto report = armIoFault(point.fault);
        form.N7Click();
        disarmIoFault();
        learnPoints(points, at, report);
        // The draw writes the new base and the history's event.
        if (at == 0) {
            EXPECT_GT(report->bytesWritten, newBaseSize);
        }
        // A step on the history is said of the history, by its name.
        const bool onHistory = report->failedFile.ends_with(".history");
        const QString failure =
            (onHistory ? QStringLiteral("message: quizgen: Не удалось записать историю вопросов ") +
                             path("quorbase.txt.history")
                       : QStringLiteral("message: quizgen: Не удалось записать базу ") +
                             path("quorbase.txt")) +
            ": " + point.reason + QStringLiteral(". Ничего не изменилось: ни викторина, ни база.");
        EXPECT_EQ(form.quizLines().count(), point.fails ? 0 : 1);
        EXPECT_EQ(form.Memo2.count(), point.fails ? 3 : 2);
        const std::string newBase = newBaseWithout(form.quizLines().line(0));
        EXPECT_EQ(readBytes(folder.file("quorbase.txt")), point.fails ? oldBase : newBase);
        EXPECT_EQ(folder.names(), baseAlone());
        if (point.fails)
            EXPECT_EQ(history(), historyBefore);
        else
            EXPECT_GT(history().size(), historyBefore.size());
        EXPECT_EQ(lines(answers.asked()), lines(point.fails ? QStringList{failure} : QStringList{}));

        // Nothing waits to be written: the window closes, and the base is as the draw left it.
        form.close();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(readBytes(folder.file("quorbase.txt")), point.fails ? oldBase : newBase);
        EXPECT_EQ(folder.names(), baseAlone());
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
    ASSERT_EQ(paneBytes(form.quizLines()), newQuiz);

    std::vector<FaultPoint> points{noFaultPoint};
    const QString choice = path("quiz");
    for (std::size_t at = 0; at < points.size(); ++at) {
        const FaultPoint point = points[at];
        SCOPED_TRACE(point.name);
        folder.write("quiz.txt", oldQuiz);
        const QString failure =
            point.createFailure
                ? "message: quizgen: Не удаётся сохранить файл " + path("quiz.txt") + ": " + point.reason
                : writeError + point.reason + u'.';
        const int askedBefore = answers.asked().size();

        answers.then(ModalAnswers::chooseFile(choice));
        if (point.fails)
            answers.then(ModalAnswers::press(QStringLiteral("OK")));
        const auto report = armIoFault(point.fault);
        form.N5->trigger();
        disarmIoFault();
        learnPoints(points, at, report);
        // The quiz save writes the quiz and nothing else.
        if (at == 0) {
            EXPECT_EQ(report->bytesWritten, newQuiz.size());
        }
        QStringList expected{saveDialog};
        if (point.fails) {
            expected << failure;
            EXPECT_EQ(readBytes(folder.file("quiz.txt")), oldQuiz);
            EXPECT_EQ(folder.names(), baseAndQuiz());
            EXPECT_TRUE(form.isVisible());
            EXPECT_EQ(paneBytes(form.quizLines()), newQuiz);

            answers.then(ModalAnswers::chooseFile(choice));
            form.N5->trigger();
            expected << saveDialog;
        }
        EXPECT_EQ(readBytes(folder.file("quiz.txt")), newQuiz);
        EXPECT_EQ(folder.names(), baseAndQuiz());
        EXPECT_EQ(lines(answers.asked().mid(askedBefore)), lines(expected));
    }
    // The quiz saves never touched the base.
    EXPECT_EQ(readBytes(folder.file("quorbase.txt")), oldBase);
    form.hide();
}

// On closing, the base is written first and the quiz after it: a failed quiz save must keep the
// old quiz file and the window, with the base already written whole.
TEST_F(SaveFaultInjection, ClosingKeepsTheOldQuizFileWhenItsSaveFails)
{
    std::vector<FaultPoint> points{noFaultPoint};
    for (std::size_t at = 0; at < points.size(); ++at) {
        const FaultPoint point = points[at];
        SCOPED_TRACE(point.name);
        forgetAnEarlierQuit();
        folder.write("quorbase.txt", oldBase);
        std::filesystem::remove(folder.file("quorbase.txt.history"));
        folder.write("quiz.txt", oldQuiz);
        const QString afterFailure = point.createFailure ? "yesno: Выход из программы: Не удаётся сохранить файл " +
                                                               path("quiz.txt") + ": " + point.reason +
                                                               " \n Закрыть программу?"
                                                         : writeError + point.reason + u'.';

        std::shared_ptr<IoFaultReport> report;
        ModalAnswers answers;
        answers.then(ModalAnswers::press(QStringLiteral("Да")))
            .then(withFault(point.fault, &report, ModalAnswers::chooseFile(path("quiz"))));
        if (point.fails) {
            // "Нет" to closing anyway for the yes/no question; "OK" for the failure box.
            answers
                .then(disarming(ModalAnswers::press(point.createFailure ? QStringLiteral("Нет")
                                                                        : QStringLiteral("OK"))))
                .then(ModalAnswers::press(QStringLiteral("Да")))
                .then(ModalAnswers::chooseFile(path("quiz")));
        }
        TForm1 form([] { return 0; });
        form.show();
        form.N7Click();
        const std::string newBase = newBaseWithout(form.quizLines().line(0));
        form.Memo1->setPlainText(quizPane);

        form.close();
        disarmIoFault();
        learnPoints(points, at, report);
        if (at == 0) {
            EXPECT_EQ(report->bytesWritten, newQuiz.size());
        }
        if (point.fails) {
            EXPECT_TRUE(form.isVisible());
            EXPECT_EQ(readBytes(folder.file("quiz.txt")), oldQuiz);
            EXPECT_EQ(readBytes(folder.file("quorbase.txt")), newBase);
            EXPECT_EQ(folder.names(), baseAndQuiz());
            EXPECT_EQ(paneBytes(form.quizLines()), newQuiz);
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
