// Every save the window makes, failed at every step it has: after each count of bytes written,
// at the flush and at the rename; and the same where the folder lets no file be made beside the
// target, so that it is rewritten in place with its old content kept aside, which can fail too.
// Whatever step fails, the file on disk is whole, the old one or the new one, no temporary file
// or kept copy is left, the user is told (a draw's own write stays quiet and is made good at
// closing), and the window is still there to try again.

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

// How a save puts its file in place: a temporary file renamed over it, or, where the folder
// refuses new files, a rewrite in place.
enum class WritePath { Rename, InPlace };

struct FaultPoint
{
    std::string name;
    SaveFaults faults;
    bool fails;          // a byte count equal to the content's size lets the write end as it should
    bool createFailure;  // reported as a file that cannot be created, not as a short write
};

// Every byte count from none to the whole content, then the flush; then the rename, or, for a
// rewrite in place, the steps of keeping the old content aside (each of its byte counts is
// tried without the window, in the core tests).
std::vector<FaultPoint> faultPoints(std::size_t contentSize, WritePath path)
{
    SaveFaults base;
    base.folderUnwritable = path == WritePath::InPlace;
    std::vector<FaultPoint> points;
    for (std::size_t bytes = 0; bytes <= contentSize; ++bytes) {
        SaveFaults faults = base;
        faults.failAfterBytes = bytes;
        points.push_back({"after " + std::to_string(bytes) + " of " + std::to_string(contentSize) + " bytes",
                          faults, bytes < contentSize, false});
    }
    SaveFaults flush = base;
    flush.failAtFlush = true;
    points.push_back({"at the flush", flush, true, false});
    if (path == WritePath::Rename) {
        SaveFaults rename = base;
        rename.failAtRename = true;
        points.push_back({"at the rename", rename, true, true});
        return points;
    }
    SaveFaults copyBytes = base;
    copyBytes.failCopyAfterBytes = 0;
    points.push_back({"keeping the old content aside, at its first byte", copyBytes, true, false});
    SaveFaults copyFlush = base;
    copyFlush.failAtCopyFlush = true;
    points.push_back({"keeping the old content aside, at its flush", copyFlush, true, false});
    SaveFaults copyRename = base;
    copyRename.failAtCopyRename = true;
    points.push_back({"keeping the old content aside, at its rename", copyRename, true, true});
    return points;
}

// Where a rewrite in place keeps the old content: the tests' own home.
std::vector<std::string> keptCopies()
{
    std::vector<std::string> names;
    std::error_code error;
    const auto folder = std::filesystem::path(qgetenv("HOME").toStdString()) / ".local/state/quizgen";
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file())
            names.push_back(entry.path().string());
    return names;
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

class SaveFaultInjection : public testing::TestWithParam<WritePath>
{
protected:
    void SetUp() override { folder.enter(); }

    std::vector<FaultPoint> points(std::size_t contentSize) const { return faultPoints(contentSize, GetParam()); }
    // The faults of a save that goes through: only the folder, as the row has it.
    SaveFaults noFaults() const
    {
        SaveFaults faults;
        faults.folderUnwritable = GetParam() == WritePath::InPlace;
        return faults;
    }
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

// A draw writes the base at once; when that fails, it says nothing, and the draw stands in the
// window. The closing write-back then fails the same way, and says so; once it can, it writes the
// draw whole.
TEST_P(SaveFaultInjection, ADrawAndTheClosingKeepTheOldBaseWhenTheirWriteFails)
{
    const auto faultPoints = points(newBase.size());
    countTried(faultPoints);
    for (const FaultPoint &point : faultPoints) {
        SCOPED_TRACE(point.name);
        forgetAnEarlierQuit();
        folder.write("quorbase.txt", oldBase);
        const QString failure =
            point.createFailure ? "failure: quizgen: Cannot create file " + path("quorbase.txt") + "." : writeError;

        ModalAnswers answers;
        if (point.fails)
            answers.then(ModalAnswers::press(QStringLiteral("OK")));
        answers.then(ModalAnswers::press(QStringLiteral("Нет")));
        TForm1 form([] { return 0; });
        ASSERT_EQ(form.Memo2.count(), 3);
        form.show();

        setSaveFaultsForTesting(point.faults);
        form.N7Click();
        ASSERT_EQ(form.quizLines().line(0), readable);
        EXPECT_EQ(readBytes(folder.file("quorbase.txt")), point.fails ? oldBase : newBase);
        EXPECT_EQ(folder.names(), std::vector<std::string>{"quorbase.txt"});
        EXPECT_EQ(keptCopies(), std::vector<std::string>{});
        EXPECT_EQ(lines(answers.asked()), "");

        form.close();
        setSaveFaultsForTesting(noFaults());
        if (point.fails) {
            EXPECT_TRUE(form.isVisible());
            EXPECT_EQ(readBytes(folder.file("quorbase.txt")), oldBase);
            EXPECT_EQ(folder.names(), std::vector<std::string>{"quorbase.txt"});
            EXPECT_EQ(lines(answers.asked()), lines({failure}));

            // Nothing of the base was lost with the failed attempts: the next one writes it whole.
            form.close();
        }
        setSaveFaultsForTesting({});
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(readBytes(folder.file("quorbase.txt")), newBase);
        EXPECT_EQ(folder.names(), std::vector<std::string>{"quorbase.txt"});
        EXPECT_EQ(keptCopies(), std::vector<std::string>{});
        EXPECT_EQ(lines(answers.asked()), lines(point.fails ? QStringList{failure, askSave} : QStringList{askSave}));
        form.hide();
    }
}

TEST_P(SaveFaultInjection, SavingTheQuizKeepsTheOldFileWhenTheSaveFails)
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
        EXPECT_EQ(keptCopies(), std::vector<std::string>{});
        EXPECT_EQ(lines(answers.asked().mid(askedBefore)), lines(expected));
    }
    setSaveFaultsForTesting({});
    // The quiz saves never touched the base.
    EXPECT_EQ(readBytes(folder.file("quorbase.txt")), oldBase);
    form.hide();
}

// On closing, the base is written first and the quiz after it: a failed quiz save must keep the
// old quiz file and the window, with the base already written whole.
TEST_P(SaveFaultInjection, ClosingKeepsTheOldQuizFileWhenItsSaveFails)
{
    const auto faultPoints = points(newQuiz.size());
    countTried(faultPoints);
    for (const FaultPoint &point : faultPoints) {
        SCOPED_TRACE(point.name);
        forgetAnEarlierQuit();
        folder.write("quorbase.txt", oldBase);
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
        EXPECT_EQ(keptCopies(), std::vector<std::string>{});
        EXPECT_EQ(lines(answers.asked()),
                  lines(point.fails ? once + QStringList{afterFailure} + once : once));
        setSaveFaultsForTesting({});
        form.hide();
    }
}

INSTANTIATE_TEST_SUITE_P(WritePaths, SaveFaultInjection, testing::Values(WritePath::Rename, WritePath::InPlace),
                         [](const testing::TestParamInfo<WritePath> &info) {
                             return info.param == WritePath::Rename ? "temporary_file_renamed" : "rewritten_in_place";
                         });

} // namespace
