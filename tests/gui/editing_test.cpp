// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Unit1.h"
#include "gui/modalanswers.h"
#include "lines/memorylinelist.h"
#include "panes/plaintextlines.h"
#include "quiz/numbering.h"
#include "quiz/sorting.h"
#include "support/formattext.h"
#include "support/panetext.h"
#include "support/plainsort.h"
#include "support/scratchfolder.h"
#include "support/sortwatch.h"

#include <QAction>
#include <QPlainTextEdit>
#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

// Gives the bytes that a pane with these lines shows, with or without a break after the last line,
// so that expected texts are written as line lists and compared with paneBytes.
std::string lines(const std::vector<std::string> &lines, bool finalBreak)
{
    return formatText(PaneText{lines, finalBreak});
}

// The answers in brackets are 3, 1, 3 and 2 characters long, and "b" and "f" have none, so each
// sort meets tied lengths and lines without an answer.
const std::string workedExample = lines({"a[xyz]", "b", "c[x]", "d[xyz]", "e[xy]", "f"}, true);

// One command of the "Правка" menu that changes the quiz pane, with the same work done on a
// line list in memory, and what it makes of the worked example.
struct Command
{
    // Also the test's name suffix and what gtest prints for the parameter.
    const char *name;
    // Called as (form.*handler)(), straight on the window without its menu.
    void (TForm1::*handler)();
    // A pointer to the window's member that holds the menu action, read as (form.*item) and then
    // triggered.
    QAction *TForm1::*item;
    // The same work on a MemoryLineList, which is the reference the pane must match byte for byte.
    void (*onList)(LineList &);
    std::string workedExampleAfter;
};

// Lets gtest print a failing parameter by its name rather than by the raw bytes of its fields.
std::ostream &operator<<(std::ostream &out, const Command &command)
{
    return out << command.name;
}

// The expected texts show each rule on the worked example: Number puts "n. " in front of each
// line, Mark adds "@" after each line, and the sorts reorder whole lines.
const std::vector<Command> commands = {
    {"SortAscending", &TForm1::N9Click, &TForm1::N9, sortByAnswerLengthAscending,
     lines({"c[x]", "b", "e[xy]", "d[xyz]", "a[xyz]", "f"}, true)},
    {"SortDescending", &TForm1::N4Click, &TForm1::N4, sortByAnswerLengthDescending,
     lines({"a[xyz]", "d[xyz]", "e[xy]", "c[x]", "b", "f"}, true)},
    {"Number", &TForm1::N8Click, &TForm1::N8, numberLines,
     lines({"1. a[xyz]", "2. b", "3. c[x]", "4. d[xyz]", "5. e[xy]", "6. f"}, true)},
    {"Mark", &TForm1::N14Click, &TForm1::N14, markLines,
     lines({"a[xyz]@", "b@", "c[x]@", "d[xyz]@", "e[xy]@", "f@"}, true)},
};

// The window in a folder of its own, with a small base; it is never shown, so no test leaves
// it open.
class EditingCommands : public testing::TestWithParam<Command>
{
protected:
    // The window reads its base when it is built, so each test gets its own folder and a
    // three-line base to read.
    void SetUp() override
    {
        folder.enter();
        folder.write("quorbase.txt", "one\r\ntwo\r\nthree\r\n");
    }

    ScratchFolder folder;
};

TEST_P(EditingCommands, GiveTheSameTextOnTheQuizPaneAsInMemory)
{
    const Command &command = GetParam();
    ModalAnswers answers;
    TForm1 form([] { return 0; });

    // This loads the pane directly, so the command works on exactly these bytes.
    form.quizLines().load(workedExample);
    (form.*command.handler)();
    EXPECT_EQ(paneBytes(form.quizLines()), command.workedExampleAfter);

    // Texts where the widget's last block, empty or not, decides what a line is.
    const std::string texts[] = {
        lines({"a[xyz]", "b", "c[x]", "d[xyz]", "e[xy]", "f"}, false),
        lines({"", "a[xy]"}, false),
        "x\r\n\r\n",
        "a@\r\nb \r\n\r\nc@ ",
        "\r\n",
        "",
    };
    // Each text is loaded into both a fresh memory list and the pane, so both start from the same
    // bytes before the same command runs.
    for (const std::string &text : texts) {
        SCOPED_TRACE(text);
        MemoryLineList memory;
        memory.load(text);
        command.onList(memory);
        form.quizLines().load(text);
        (form.*command.handler)();
        EXPECT_EQ(paneBytes(form.quizLines()), paneBytes(memory));
        // The line count is checked as well as the bytes, because a trailing empty block can
        // change the count without changing the bytes.
        EXPECT_EQ(form.quizLines().count(), memory.count());
    }
    // None of these commands may open a dialog, even on an empty text or a single break.
    EXPECT_TRUE(answers.asked().isEmpty());
}

TEST_P(EditingCommands, RunFromTheirMenuItems)
{
    const Command &command = GetParam();
    ModalAnswers answers;
    TForm1 form([] { return 0; });
    form.quizLines().load(workedExample);
    (form.*command.item)->trigger();
    EXPECT_EQ(paneBytes(form.quizLines()), command.workedExampleAfter);
    EXPECT_TRUE(answers.asked().isEmpty());
}

// One undo takes back the whole command and nothing before it.
TEST_P(EditingCommands, AreOneUndoStepEach)
{
    const Command &command = GetParam();
    ModalAnswers answers;
    TForm1 form([] { return 0; });
    form.quizLines().load(workedExample);
    // Loading must leave no undo step, or the undo checks below would reach past the command.
    ASSERT_FALSE(form.Memo1->document()->isUndoAvailable());

    (form.*command.handler)();
    ASSERT_EQ(paneBytes(form.quizLines()), command.workedExampleAfter);
    // A single undo must restore the whole example, and after it nothing is left to undo.
    form.Memo1->undo();
    EXPECT_EQ(paneBytes(form.quizLines()), workedExample);
    EXPECT_FALSE(form.Memo1->document()->isUndoAvailable());
    form.Memo1->redo();
    EXPECT_EQ(paneBytes(form.quizLines()), command.workedExampleAfter);

    // After numbering, the command's undo step leaves the numbering in place.
    form.quizLines().load(workedExample);
    // Numbering is the earlier step here; the second undo below must reach back past it.
    form.N8Click();
    const std::string numbered = paneBytes(form.quizLines());
    (form.*command.handler)();
    // This guards the undo checks: for Number, numbering an already numbered text must still
    // change it, or undoing it would prove nothing.
    ASSERT_NE(paneBytes(form.quizLines()), numbered);
    form.Memo1->undo();
    EXPECT_EQ(paneBytes(form.quizLines()), numbered);
    form.Memo1->undo();
    EXPECT_EQ(paneBytes(form.quizLines()), workedExample);
    EXPECT_FALSE(form.Memo1->document()->isUndoAvailable());
}

// Uses each Command's name as the test's name suffix.
INSTANTIATE_TEST_SUITE_P(Quiz, EditingCommands, testing::ValuesIn(commands),
                         [](const testing::TestParamInfo<Command> &info) { return std::string(info.param.name); });

class EditingCounts : public testing::Test
{
protected:
    // The three-line base makes Memo2.count() equal 3, which the counting test expects to stay
    // unchanged.
    void SetUp() override
    {
        folder.enter();
        folder.write("quorbase.txt", "one\r\ntwo\r\nthree\r\n");
    }

    ScratchFolder folder;
};

TEST_F(EditingCounts, CountingShowsTheQuizLinesAndChangesNothing)
{
    TForm1 form([] { return 0; });
    // These rows show the counting rule: a break at the very end adds no line, so "x\r\n\r\n"
    // counts 2, "\r\n" counts 1 and "" counts 0, while "x\r\n\r\ny" counts 3.
    const std::pair<std::string, int> rows[] = {
        {"x\r\n\r\n", 2}, {"", 0}, {"x", 1}, {"\r\n", 1}, {"x\r\n\r\ny", 3}, {lines({"a", "b", "c"}, false), 3},
    };
    for (const auto &[text, count] : rows) {
        SCOPED_TRACE(text);
        form.quizLines().load(text);
        // A fresh ModalAnswers for each row, so asked() holds only this row's message.
        ModalAnswers answers;
        answers.then(ModalAnswers::press(QStringLiteral("OK")));
        form.N3Click();
        EXPECT_EQ(answers.asked(), QStringList({"message: quizgen: Количество строк: " + QString::number(count)}));
        EXPECT_EQ(paneBytes(form.quizLines()), text);
        EXPECT_EQ(form.Memo2.count(), 3);
    }

    // The menu item runs the same command.
    form.quizLines().load("x\r\n\r\n");
    ModalAnswers answers;
    answers.then(ModalAnswers::press(QStringLiteral("OK")));
    form.N3->trigger();
    EXPECT_EQ(answers.asked(), QStringList({"message: quizgen: Количество строк: 2"}));
}

TEST_F(EditingCounts, TheBaseCountFollowsTheDraws)
{
    TForm1 form([] { return 0; });
    ModalAnswers answers;
    // One OK for each of the four message boxes: the three base counts and the final quiz count.
    answers.then(ModalAnswers::press(QStringLiteral("OK")))
        .then(ModalAnswers::press(QStringLiteral("OK")))
        .then(ModalAnswers::press(QStringLiteral("OK")))
        .then(ModalAnswers::press(QStringLiteral("OK")));
    // The counts go 3, then 2 after one draw, then 0 after two more draws; the menu item and the
    // handler report the same count.
    form.N16Click();
    form.N7Click();
    form.N16->trigger();
    form.N7Click();
    form.N7Click();
    form.N16Click();
    // The drawn lines are in the quiz now.
    form.N3Click();
    EXPECT_EQ(answers.asked(), QStringList({"message: quizgen: Количество строк в базе: 3",
                                            "message: quizgen: Количество строк в базе: 2",
                                            "message: quizgen: Количество строк в базе: 0",
                                            "message: quizgen: Количество строк: 3"}));
    EXPECT_EQ(form.Memo2.count(), 0);
}

TEST_F(EditingCounts, AnEmptyBaseCountsNoLines)
{
    // The base is overwritten with an empty file before the window reads it.
    folder.write("quorbase.txt", "");
    TForm1 form([] { return 0; });
    ModalAnswers answers;
    answers.then(ModalAnswers::press(QStringLiteral("OK")));
    form.N16Click();
    EXPECT_EQ(answers.asked(), QStringList({"message: quizgen: Количество строк в базе: 0"}));
}

// ---------------------------------------------------------------------------------------------
// The fast sorts against the plain ones on the widget itself.

struct WidgetSorts
{
    const char *name;
    void (*fast)(LineList &);
    void (*plain)(LineList &);
};

std::ostream &operator<<(std::ostream &out, const WidgetSorts &sorts)
{
    return out << sorts.name;
}

class EditingSortsOnTheWidget : public testing::TestWithParam<WidgetSorts>
{
};

TEST_P(EditingSortsOnTheWidget, MakeTheExchangesOfThePlainSort)
{
    // Twenty-four fixed seeds give repeatable random panes of 60 lines; ASSERT stops at the first
    // seed where the two sorts differ, and the trace names that seed.
    for (unsigned seed = 1; seed <= 24; ++seed) {
        std::mt19937 random(seed);
        const std::string before = randomPane(random, 60);
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + before);

        // Each sort runs on its own widget, loaded with the same text, so neither sees the other's
        // edits.
        QPlainTextEdit fastEdit;
        PlainTextLines fastPane(&fastEdit);
        fastPane.load(before);
        // RecordingLineList wraps the pane and records its replacements, so the fast sort must
        // match the plain one step by step, not only in the final text.
        RecordingLineList fast(fastPane);
        GetParam().fast(fast);

        QPlainTextEdit plainEdit;
        PlainTextLines plainPane(&plainEdit);
        plainPane.load(before);
        RecordingLineList plain(plainPane);
        GetParam().plain(plain);

        ASSERT_EQ(paneBytes(fastPane), paneBytes(plainPane));
        ASSERT_EQ(fastPane.count(), plainPane.count());
        ASSERT_EQ(fast.replacements(), plain.replacements());
    }
}

// Pairs each fast sort with the plain sort of the same direction, naming the test after the
// direction.
INSTANTIATE_TEST_SUITE_P(Directions, EditingSortsOnTheWidget,
                         testing::Values(WidgetSorts{"ascending", sortByAnswerLengthAscending, plainSortAscending},
                                         WidgetSorts{"descending", sortByAnswerLengthDescending,
                                                     plainSortDescending}),
                         [](const testing::TestParamInfo<WidgetSorts> &info) { return std::string(info.param.name); });

} // namespace
