// Every save the window makes, failed at every step it has: where the folder lets no file be
// made beside the target, after each count of bytes written, at the flush and at the rename.
// Whatever step fails, the file on disk is whole, the old one or the new one, no temporary file
// is left, the user is told, and the window is still there to try again. A draw that cannot be
// written is not made: neither the quiz nor the base nor its history changes.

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
#include <filesystem>
#include <iostream>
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
const QString writeError = QStringLiteral("failure: quizgen: Stream write error.");

struct FaultPoint
{
    std::string name;
    SaveFaults faults;
    bool fails;          // a byte count equal to the content's size lets the write end as it should
    bool createFailure;  // reported as a file that cannot be created, not as a short write
    const char *reason;  // the system's words for it
};

// The folder refusing the temporary file, every byte count from none to the whole content, the
// flush, the rename.
std::vector<FaultPoint> faultPoints(std::size_t contentSize)
{
    std::vector<FaultPoint> points;
    SaveFaults refused;
    refused.folderRefusesNewFiles = true;
    points.push_back({"the folder refusing new files", refused, true, true, "Permission denied"});
    for (std::size_t bytes = 0; bytes <= contentSize; ++bytes) {
        SaveFaults faults;
        faults.failAfterBytes = bytes;
        points.push_back({"after " + std::to_string(bytes) + " of " + std::to_string(contentSize) + " bytes",
                          faults, bytes < contentSize, false, "No space left on device"});
    }
    SaveFaults flush;
    flush.failAtFlush = true;
    points.push_back({"at the flush", flush, true, false, "Input/output error"});
    SaveFaults rename;
    rename.failAtRename = true;
    points.push_back({"at the rename", rename, true, true, "Input/output error"});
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

    std::vector<FaultPoint> points(std::size_t contentSize) const { return faultPoints(contentSize); }
    SaveFaults noFaults() const { return {}; }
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
    const auto faultPoints = points(newBaseSize);
    countTried(faultPoints);
    for (const FaultPoint &point : faultPoints) {
        SCOPED_TRACE(point.name);
        forgetAnEarlierQuit();
        folder.write("quorbase.txt", oldBase);
        std::filesystem::remove(folder.file("quorbase.txt.history"));
        const QString failure = QStringLiteral("message: quizgen: Не удалось записать базу ") +
                                path("quorbase.txt") + ": " + QString::fromUtf8(point.reason) +
                                QStringLiteral(". Ничего не изменилось: ни викторина, ни база.");

        ModalAnswers answers;
        if (point.fails)
            answers.then(ModalAnswers::press(QStringLiteral("OK")));
        answers.then(ModalAnswers::press(QStringLiteral("Нет")));
        TForm1 form([] { return 0; });
        ASSERT_EQ(form.Memo2.count(), 3);
        form.show();
        const std::string historyBefore = history();

        setSaveFaultsForTesting(point.faults);
        form.N7Click();
        setSaveFaultsForTesting({});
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
    ASSERT_EQ(form.quizLines().bytes(), newQuiz);

    const auto faultPoints = points(newQuiz.size());
    countTried(faultPoints);
    const QString choice = path("quiz");
    for (const FaultPoint &point : faultPoints) {
        SCOPED_TRACE(point.name);
        folder.write("quiz.txt", oldQuiz);
        const QString failure =
            point.createFailure ? "message: quizgen: Не удаётся сохранить файл " + path("quiz.txt") : writeError;
        const int askedBefore = answers.asked().size();

        answers.then(ModalAnswers::chooseFile(choice));
        if (point.fails)
            answers.then(ModalAnswers::press(QStringLiteral("OK")));
        setSaveFaultsForTesting(point.faults);
        form.N5->trigger();
        setSaveFaultsForTesting(noFaults());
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
    setSaveFaultsForTesting({});
    // The quiz saves never touched the base.
    EXPECT_EQ(readBytes(folder.file("quorbase.txt")), oldBase);
    form.hide();
}

// On closing, the base is written first and the quiz after it: a failed quiz save must keep the
// old quiz file and the window, with the base already written whole.
TEST_F(SaveFaultInjection, ClosingKeepsTheOldQuizFileWhenItsSaveFails)
{
    const auto faultPoints = points(newQuiz.size());
    countTried(faultPoints);
    for (const FaultPoint &point : faultPoints) {
        SCOPED_TRACE(point.name);
        forgetAnEarlierQuit();
        folder.write("quorbase.txt", oldBase);
        std::filesystem::remove(folder.file("quorbase.txt.history"));
        folder.write("quiz.txt", oldQuiz);
        const QString afterFailure = point.createFailure ? "yesno: Выход из программы: Не удаётся сохранить файл " +
                                                               path("quiz.txt") + " \n Закрыть программу?"
                                                         : writeError;

        ModalAnswers answers;
        answers.then(ModalAnswers::press(QStringLiteral("Да")))
            .then(withFaults(point.faults, ModalAnswers::chooseFile(path("quiz"))));
        if (point.fails) {
            // "Нет" to closing anyway for the yes/no question; "OK" for the failure box.
            answers
                .then(withFaults(noFaults(), ModalAnswers::press(point.createFailure ? QStringLiteral("Нет")
                                                                                      : QStringLiteral("OK"))))
                .then(ModalAnswers::press(QStringLiteral("Да")))
                .then(ModalAnswers::chooseFile(path("quiz")));
        }
        setSaveFaultsForTesting(noFaults());
        TForm1 form([] { return 0; });
        form.show();
        form.N7Click();
        const std::string newBase = newBaseWithout(form.quizLines().line(0));
        form.Memo1->setPlainText(quizPane);

        form.close();
        setSaveFaultsForTesting(noFaults());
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
        setSaveFaultsForTesting({});
        form.hide();
    }
}

} // namespace
