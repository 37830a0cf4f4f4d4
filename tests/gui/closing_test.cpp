// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Unit1.h"
#include "files/textformat.h"
#include "gui/modalanswers.h"
#include "quiz/foldtext.h"
#include "support/formattext.h"
#include "support/panetext.h"
#include "support/scratchfolder.h"

#include <QAction>
#include <QPlainTextEdit>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace {

// Three questions with LF line ends, so that a closing shows whether the base was rewritten:
// a write ends every line with CR LF.
const std::vector<std::string> questions = {storedForm("question one? [1]"),
                                            storedForm("question two? [2]"),
                                            storedForm("question three? [3]")};
const std::string baseAtStart = questions[0] + "\n" + questions[1] + "\n" + questions[2] + "\n";
// The base after an attempt: as it was at the start, or rewritten with this many questions left.
constexpr int untouched = -1;

// "%F" stands for the scratch folder, known only once the test runs.
const QString askSave = QStringLiteral("yesno: Выход из программы: Сохранить викторину?");
const QString saveDialog = QStringLiteral("save: : ");
const QString askAfterFailedSave =
    QStringLiteral("yesno: Выход из программы: Не удаётся сохранить файл %F/missing/quiz.txt: нет "
                   "такого файла или папки \n Закрыть программу?");
const QString refusedOverBase =
    QStringLiteral("message: quizgen: Файл %F/quorbase.txt — это база вопросов. Викторина не "
                   "сохранена в него: выберите другое имя.");
const QString askAfterRefused =
    QStringLiteral("yesno: Выход из программы: Не удаётся сохранить файл %F/quorbase.txt \n Закрыть программу?");
const QString baseNotWritten =
    QStringLiteral("message: quizgen: Не удалось записать базу %F/quorbase.txt: нет прав доступа. "
                   "Ничего не изменилось: ни викторина, ни база.");

struct Reply
{
    enum Kind { Press, Choose, Cancel, CloseWindow } kind;
    QString argument;
};
Reply press(const char *caption) { return {Reply::Press, QString::fromUtf8(caption)}; }
Reply choose(const char *path) { return {Reply::Choose, QString::fromUtf8(path)}; }
const Reply cancelSave{Reply::Cancel, {}};
// The window manager's close request, which the question ignores, then this button.
Reply closeRequestThen(const char *caption) { return {Reply::CloseWindow, QString::fromUtf8(caption)}; }

enum class Way { CloseBox, ExitCommand };

struct Attempt
{
    int drawsBefore;
    Way way;
    bool stillOpen;
    int baseAfter; // untouched, or the questions left
};

struct ClosingCase
{
    const char *name;
    bool readOnlyBase;
    std::vector<Attempt> attempts;
    std::vector<Reply> replies;
    QStringList asked;
    bool quizSaved; // %F/quiz.txt holds the quiz pane
};

void PrintTo(const ClosingCase &row, std::ostream *out)
{
    *out << row.name;
}

const ClosingCase closingCases[] = {
    {"nothing_drawn_leaves_the_base_as_it_was",
     false,
     {{0, Way::CloseBox, false, untouched}},
     {press("Нет")},
     {askSave},
     false},
    {"no_ends_without_the_quiz",
     false,
     {{1, Way::ExitCommand, false, 2}},
     {press("Нет")},
     {askSave},
     false},
    {"question_ignores_the_close_request_and_waits_for_no",
     false,
     {{1, Way::CloseBox, false, 2}},
     {closeRequestThen("Нет")},
     {askSave},
     false},
    {"cancelled_save_ends_without_the_quiz",
     false,
     {{1, Way::ExitCommand, false, 2}},
     {press("Да"), cancelSave},
     {askSave, saveDialog},
     false},
    {"save_succeeds",
     false,
     {{1, Way::CloseBox, false, 2}},
     {press("Да"), choose("%F/quiz")},
     {askSave, saveDialog},
     true},
    // A second attempt starts over: it writes the base as it then is and asks again.
    {"missing_folder_then_no_keeps_the_window_and_the_next_attempt_starts_over",
     false,
     {{1, Way::CloseBox, true, 2}, {1, Way::ExitCommand, false, 1}},
     {press("Да"), choose("%F/missing/quiz"), press("Нет"), press("Нет")},
     {askSave, saveDialog, askAfterFailedSave, askSave},
     false},
    // The quiz kept after a failed save is the whole quiz, saved on the next attempt.
    {"missing_folder_then_no_and_the_next_attempt_saves_the_kept_quiz",
     false,
     {{1, Way::ExitCommand, true, 2}, {1, Way::CloseBox, false, 1}},
     {press("Да"), choose("%F/missing/quiz"), press("Нет"), press("Да"), choose("%F/quiz")},
     {askSave, saveDialog, askAfterFailedSave, askSave, saveDialog},
     true},
    // Saving the quiz over the base would lose every question left: refused, then asked as
    // for a save that failed.
    {"quiz_saved_over_the_base_is_refused_and_no_keeps_the_window",
     false,
     {{1, Way::CloseBox, true, 2}, {0, Way::ExitCommand, false, 2}},
     {press("Да"), choose("%F/quorbase"), press("OK"), press("Нет"), press("Нет")},
     {askSave, saveDialog, refusedOverBase, askAfterRefused, askSave},
     false},
    {"missing_folder_then_yes_ends_without_the_quiz",
     false,
     {{1, Way::ExitCommand, false, 2}},
     {press("Да"), choose("%F/missing/quiz"), press("Да")},
     {askSave, saveDialog, askAfterFailedSave},
     false},
    // A draw from a base that cannot be written is refused; nothing waits to be written, so the
    // window closes as any other.
    {"read_only_base_refuses_the_draw_and_closes",
     true,
     {{1, Way::CloseBox, false, untouched}},
     {press("OK"), press("Нет")},
     {baseNotWritten, askSave},
     false},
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
        return [button = reply.argument](QWidget *dialog) {
            ModalAnswers::closeWindow()(dialog);
            EXPECT_TRUE(dialog->isVisible()) << "the close request ended the question";
            ModalAnswers::press(button)(dialog);
        };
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
        const std::string quizBefore = paneBytes(form.quizLines());
        if (attempt.way == Way::CloseBox)
            form.close();
        else
            form.N12->trigger();
        EXPECT_EQ(form.isVisible(), attempt.stillOpen);
        const std::string base = readBytes(folder.file("quorbase.txt"));
        if (attempt.baseAfter == untouched) {
            EXPECT_EQ(base, baseAtStart);
        } else {
            const PaneText left = parseText(base);
            EXPECT_EQ(int(left.lines.size()), attempt.baseAfter);
            EXPECT_EQ(formatText(left), base) << "not rewritten";
            // What is left is what the quiz does not hold.
            for (const std::string &line : left.lines)
                EXPECT_FALSE(form.Memo1->toPlainText().contains(
                    QString::fromLatin1(readableForm(line).c_str())));
        }
        // Closing never touches the quiz the user compiled, whatever became of its file.
        EXPECT_EQ(paneBytes(form.quizLines()), quizBefore);
    }

    QStringList expectedAsked;
    for (const QString &question : row.asked)
        expectedAsked << inFolder(question);
    EXPECT_EQ(lines(answers.asked()), lines(expectedAsked));

    // A base that may not be written gets no history either.
    std::vector<std::string> expectedNames{"quorbase.txt"};
    if (!row.readOnlyBase)
        expectedNames.push_back("quorbase.txt.history");
    if (row.quizSaved) {
        expectedNames.insert(expectedNames.begin(), "quiz.txt");
        EXPECT_EQ(readBytes(folder.file("quiz.txt")), paneBytes(form.quizLines()));
    }
    // Also: no temporary file left behind, and no folder made for a missing one.
    EXPECT_EQ(folder.names(), expectedNames);
    form.hide();
}

INSTANTIATE_TEST_SUITE_P(Cases, Closing, testing::ValuesIn(closingCases),
                         [](const testing::TestParamInfo<ClosingCase> &info) { return std::string(info.param.name); });

} // namespace
