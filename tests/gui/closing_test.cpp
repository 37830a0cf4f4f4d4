#include "app/Unit1.h"
#include "gui/modalanswers.h"
#include "support/scratchfolder.h"

#include <QAction>
#include <QPlainTextEdit>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace {

// Three equal lines, so every draw takes the same question whatever the random numbers, and
// LF line ends, so that even a closing without a draw shows whether the base was rewritten:
// the write-back ends every line with CR LF. The stored line reads "abcdefghi" once drawn.
const std::string baseAtStart = "hcefbiagd\nhcefbiagd\nhcefbiagd\n";
const std::string threeLeft = "hcefbiagd\r\nhcefbiagd\r\nhcefbiagd\r\n";
const std::string twoLeft = "hcefbiagd\r\nhcefbiagd\r\n";
const std::string oneLeft = "hcefbiagd\r\n";
const std::string oneDrawn = "abcdefghi\r\n";
const std::string twoDrawn = "abcdefghi\r\nabcdefghi\r\n";

// "%F" stands for the scratch folder, known only once the test runs.
const QString askSave = QStringLiteral("yesno: Выход из программы: Сохранить викторину?");
const QString saveDialog = QStringLiteral("save: : ");
const QString askAfterFailedSave =
    QStringLiteral("yesno: Выход из программы: Не удаётся сохранить файл %F/missing/quiz.txt \n Закрыть программу?");
const QString refusedOverBase =
    QStringLiteral("message: quizgen: Файл %F/quorbase.txt — это база вопросов. Викторина не "
                   "сохранена в него: выберите другое имя.");
const QString askAfterRefused =
    QStringLiteral("yesno: Выход из программы: Не удаётся сохранить файл %F/quorbase.txt \n Закрыть программу?");
const QString baseCannotBeWritten = QStringLiteral("failure: quizgen: Cannot create file %F/quorbase.txt.");

struct Reply
{
    enum Kind { Press, Choose, Cancel, CloseWindow } kind;
    QString argument;
};
Reply press(const char *caption) { return {Reply::Press, QString::fromUtf8(caption)}; }
Reply choose(const char *path) { return {Reply::Choose, QString::fromUtf8(path)}; }
const Reply cancelSave{Reply::Cancel, {}};
const Reply closeBox{Reply::CloseWindow, {}};

enum class Way { CloseBox, ExitCommand };

struct Attempt
{
    int drawsBefore;
    Way way;
    bool stillOpen;
    std::string baseAfter;
};

struct ClosingCase
{
    const char *name;
    bool readOnlyBase;
    std::vector<Attempt> attempts;
    std::vector<Reply> replies;
    QStringList asked;
    std::optional<std::string> quizFile; // the bytes of %F/quiz.txt, or no such file
};

void PrintTo(const ClosingCase &row, std::ostream *out)
{
    *out << row.name;
}

const ClosingCase closingCases[] = {
    {"nothing_drawn_still_rewrites_the_base",
     false,
     {{0, Way::CloseBox, false, threeLeft}},
     {press("Нет")},
     {askSave},
     std::nullopt},
    {"no_ends_without_the_quiz",
     false,
     {{1, Way::ExitCommand, false, twoLeft}},
     {press("Нет")},
     {askSave},
     std::nullopt},
    {"question_closed_without_a_button_counts_as_no",
     false,
     {{1, Way::CloseBox, false, twoLeft}},
     {closeBox},
     {askSave},
     std::nullopt},
    {"cancelled_save_ends_without_the_quiz",
     false,
     {{1, Way::ExitCommand, false, twoLeft}},
     {press("Да"), cancelSave},
     {askSave, saveDialog},
     std::nullopt},
    {"save_succeeds",
     false,
     {{1, Way::CloseBox, false, twoLeft}},
     {press("Да"), choose("%F/quiz")},
     {askSave, saveDialog},
     oneDrawn},
    // A second attempt starts over: it writes the base as it then is and asks again.
    {"missing_folder_then_no_keeps_the_window_and_the_next_attempt_starts_over",
     false,
     {{1, Way::CloseBox, true, twoLeft}, {1, Way::ExitCommand, false, oneLeft}},
     {press("Да"), choose("%F/missing/quiz"), press("Нет"), press("Нет")},
     {askSave, saveDialog, askAfterFailedSave, askSave},
     std::nullopt},
    // The quiz kept after a failed save is the whole quiz, saved on the next attempt.
    {"missing_folder_then_no_and_the_next_attempt_saves_the_kept_quiz",
     false,
     {{1, Way::ExitCommand, true, twoLeft}, {1, Way::CloseBox, false, oneLeft}},
     {press("Да"), choose("%F/missing/quiz"), press("Нет"), press("Да"), choose("%F/quiz")},
     {askSave, saveDialog, askAfterFailedSave, askSave, saveDialog},
     twoDrawn},
    // Saving the quiz over the base would lose every question left: refused, then asked as
    // for a save that failed.
    {"quiz_saved_over_the_base_is_refused_and_no_keeps_the_window",
     false,
     {{1, Way::CloseBox, true, twoLeft}, {0, Way::ExitCommand, false, twoLeft}},
     {press("Да"), choose("%F/quorbase"), press("OK"), press("Нет"), press("Нет")},
     {askSave, saveDialog, refusedOverBase, askAfterRefused, askSave},
     std::nullopt},
    {"missing_folder_then_yes_ends_without_the_quiz",
     false,
     {{1, Way::ExitCommand, false, twoLeft}},
     {press("Да"), choose("%F/missing/quiz"), press("Да")},
     {askSave, saveDialog, askAfterFailedSave},
     std::nullopt},
    // The failed write-back stops the closing before the quiz is offered, every time.
    {"read_only_base_keeps_the_window_at_every_attempt",
     true,
     {{1, Way::CloseBox, true, baseAtStart}, {0, Way::ExitCommand, true, baseAtStart}},
     {press("OK"), press("OK")},
     {baseCannotBeWritten, baseCannotBeWritten},
     std::nullopt},
};

// One string to compare, so that a failure prints readable text.
std::string lines(const QStringList &list)
{
    return list.join(u'\n').toStdString();
}

class Closing : public testing::TestWithParam<ClosingCase>
{
protected:
    void SetUp() override
    {
        folder.enter();
        folder.write("quorbase.txt", baseAtStart);
    }

    QString inFolder(QString text) const
    {
        return text.replace(QStringLiteral("%F"), QString::fromStdString(folder.path().string()));
    }

    ModalAnswers::Answer answerFor(const Reply &reply) const
    {
        switch (reply.kind) {
        case Reply::Press:
            return ModalAnswers::press(reply.argument);
        case Reply::Choose:
            return ModalAnswers::chooseFile(inFolder(reply.argument));
        case Reply::Cancel:
            return ModalAnswers::cancel();
        case Reply::CloseWindow:
            break;
        }
        return ModalAnswers::closeWindow();
    }

    ScratchFolder folder;
};

TEST_P(Closing, WritesTheBaseBackThenOffersTheQuiz)
{
    const ClosingCase &row = GetParam();
    if (row.readOnlyBase) {
        ASSERT_EQ(::chmod(folder.file("quorbase.txt").c_str(), 0444), 0);
    }

    ModalAnswers answers;
    for (const Reply &reply : row.replies)
        answers.then(answerFor(reply));
    TForm1 form([] { return 0; });
    form.show();

    for (std::size_t i = 0; i < row.attempts.size(); ++i) {
        const Attempt &attempt = row.attempts[i];
        SCOPED_TRACE("attempt " + std::to_string(i + 1));
        for (int draw = 0; draw < attempt.drawsBefore; ++draw)
            form.N7Click();
        const std::string quizBefore = form.quizLines().bytes();
        if (attempt.way == Way::CloseBox)
            form.close();
        else
            form.N12->trigger();
        EXPECT_EQ(form.isVisible(), attempt.stillOpen);
        EXPECT_EQ(readBytes(folder.file("quorbase.txt")), attempt.baseAfter);
        // Closing never touches the quiz the user compiled, whatever became of its file.
        EXPECT_EQ(form.quizLines().bytes(), quizBefore);
    }

    QStringList expectedAsked;
    for (const QString &question : row.asked)
        expectedAsked << inFolder(question);
    EXPECT_EQ(lines(answers.asked()), lines(expectedAsked));

    std::vector<std::string> expectedNames{"quorbase.txt"};
    if (row.quizFile) {
        expectedNames.insert(expectedNames.begin(), "quiz.txt");
        EXPECT_EQ(readBytes(folder.file("quiz.txt")), *row.quizFile);
    }
    // Also: no temporary file left behind, and no folder made for a missing one.
    EXPECT_EQ(folder.names(), expectedNames);
    form.hide();
}

INSTANTIATE_TEST_SUITE_P(Cases, Closing, testing::ValuesIn(closingCases),
                         [](const testing::TestParamInfo<ClosingCase> &info) { return std::string(info.param.name); });

} // namespace
