// SPDX-License-Identifier: GPL-3.0-or-later
// Undo and redo in the quiz pane over draws, sorts, numbering and typing, with another window
// drawing from the same base and the base locked or broken meanwhile. After every step the base
// file and the quiz together hold each question exactly once: what the quiz holds of the draws
// still done is gone from the base, what an undo took out of the quiz is back in it, and what
// another window drew is in neither.
//
// The cases, and why each behaves as it does:
//   undo of a draw            its questions go back to the end of the base, one transaction
//   redo of a draw            the same questions leave the base again
//   typing after an undo      the draw can no longer be redone; its questions stay in the base
//   edits after a draw        undone first, one step each, touching no file; then the draw
//   a draw past the base's end the empty lines it added go with it; only questions go back
//   redo, others drew some    the rest come back as a step of their own, the user is told how
//                             many could not, and there is nothing more to redo
//   undo or redo, base busy   nothing moves, neither the quiz nor the base; the user is told
//   undo or redo, no base     (a NUL byte in it) nothing moves; the user is told as by a draw
//   undo, base deleted        the base is made anew with the questions it had, and these
//   the context menu          its undo and redo are the same as the keys'

#include "app/Unit1.h"
#include "files/filelock.h"
#include "files/textformat.h"
#include "support/formattext.h"
#include "gui/modalanswers.h"
#include "lines/cp1251.h"
#include "quiz/foldtext.h"
#include "support/drawcommands.h"
#include "support/scratchfolder.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

using Lines = std::vector<std::string>;

Lines questions(int count)
{
    Lines lines;
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        lines.push_back(storedForm(Cp1251::encode(u"Вопрос ") + number + "? [" +
                                   Cp1251::encode(u"ответ ") +
                                   std::string(std::size_t(i % 7 + 1), 'x') + "]"));
    }
    return lines;
}

enum class Act {
    Draw,       // the draw command for `count`
    Sort,       // ascending by answer length
    Number,     // numbering
    Type,       // types `text` at the end of the quiz
    Undo,       // Ctrl+Z
    Redo,       // Ctrl+Shift+Z
    MenuUndo,   // the context menu's undo
    MenuRedo,   // the context menu's redo
    OtherDraws, // another window on the same base draws `count`
    Lock,       // another program holds the base's lock
    Unlock,     // and lets go
    BreakBase,  // a NUL byte is written into the base
    RepairBase, // the base's lines are written back without it
    DeleteBase, // the base file is deleted
};

struct Step
{
    Act act;
    int count = 0;
    const char *text = "";
    // What the step tells the user; "%F" is the base's path, "%N" the number of questions a redo
    // could not take back.
    std::vector<const char *> told = {};
};

struct UndoCase
{
    const char *name;
    int baseSize;
    std::vector<Step> steps;
};

void PrintTo(const UndoCase &row, std::ostream *out)
{
    *out << row.name;
}

const char *const busy =
    "failure: quizgen: Файл базы %F занят другим окном или программой. Попробуйте ещё раз.";
const char *const cannotOpen = "message: quizgen: Не удаётся открыть файл базы %F";
const char *const notTakenBack = "message: quizgen: Не удалось вернуть в викторину вопросов: %N. "
                                 "Их уже взяли из базы в другом окне или программе.";

const UndoCase undoCases[] = {
    {"draw_40_undo", 60, {{Act::Draw, 40}, {Act::Undo}}},
    {"draw_40_undo_redo_undo_redo",
     60,
     {{Act::Draw, 40}, {Act::Undo}, {Act::Redo}, {Act::Undo}, {Act::Redo}}},
    {"edits_after_a_draw_are_undone_first",
     30,
     {{Act::Draw, 5},
      {Act::Sort},
      {Act::Type, 0, " (уточнить)"},
      {Act::Number},
      {Act::Undo},
      {Act::Undo},
      {Act::Undo},
      {Act::Undo},
      {Act::Redo},
      {Act::Redo},
      {Act::Redo},
      {Act::Redo}}},
    {"two_draws_undone_and_redone_in_turn",
     30,
     {{Act::Draw, 5},
      {Act::Number},
      {Act::Draw, 1},
      {Act::Undo},
      {Act::Undo},
      {Act::Undo},
      {Act::Redo},
      {Act::Redo},
      {Act::Redo}}},
    {"typing_after_an_undo_leaves_nothing_to_redo",
     30,
     {{Act::Draw, 10},
      {Act::Undo},
      {Act::Type, 0, "свой вопрос [ответ]"},
      {Act::Redo},
      {Act::Undo},
      {Act::Undo}}},
    {"a_draw_past_the_end_of_the_base_gives_back_only_questions",
     8,
     {{Act::Draw, 10}, {Act::Undo}, {Act::Redo}, {Act::Undo}}},
    {"redo_after_another_window_drew_all_of_them",
     8,
     {{Act::Draw, 5},
      {Act::Undo},
      {Act::OtherDraws, 10},
      {Act::Redo, 0, "", {notTakenBack}},
      {Act::Redo},
      {Act::Undo}}},
    {"redo_after_another_window_drew_some_of_them",
     40,
     {{Act::Draw, 20},
      {Act::Undo},
      {Act::OtherDraws, 20},
      {Act::Redo, 0, "", {notTakenBack}},
      {Act::Undo},
      {Act::Redo}}},
    {"undo_and_redo_wait_for_a_busy_base_then_tell",
     30,
     {{Act::Draw, 5},
      {Act::Lock},
      {Act::Undo, 0, "", {busy}},
      {Act::Unlock},
      {Act::Undo},
      {Act::Lock},
      {Act::Redo, 0, "", {busy}},
      {Act::Unlock},
      {Act::Redo}}},
    {"undo_and_redo_of_a_base_that_became_no_base",
     30,
     {{Act::Draw, 5},
      {Act::BreakBase},
      {Act::Undo, 0, "", {cannotOpen}},
      {Act::RepairBase},
      {Act::Undo},
      {Act::BreakBase},
      {Act::Redo, 0, "", {cannotOpen}},
      {Act::RepairBase},
      {Act::Redo}}},
    {"undo_after_the_base_was_deleted",
     30,
     {{Act::Draw, 5}, {Act::DeleteBase}, {Act::Undo}, {Act::Redo}}},
    {"the_context_menu_undoes_and_redoes_as_the_keys_do",
     30,
     {{Act::Draw, 5},
      {Act::Sort},
      {Act::MenuUndo},
      {Act::MenuUndo},
      {Act::MenuRedo},
      {Act::MenuRedo}}},
};

// The undo history as the test expects it: the draws with the questions each took, and the
// other steps, with how many are done.
struct History
{
    struct Entry
    {
        bool draw;
        Lines taken;
    };
    std::vector<Entry> entries;
    std::size_t done = 0;

    void push(Entry entry)
    {
        entries.resize(done);
        entries.push_back(std::move(entry));
        done = entries.size();
    }
    // The questions the quiz holds from the draws that are done.
    Lines inQuiz() const
    {
        Lines lines;
        for (std::size_t i = 0; i < done; ++i)
            lines.insert(lines.end(), entries[i].taken.begin(), entries[i].taken.end());
        return lines;
    }
};

Lines sorted(Lines lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

Lines without(Lines lines, const Lines &gone)
{
    for (const std::string &line : gone) {
        const auto found = std::find(lines.begin(), lines.end(), line);
        if (found != lines.end())
            lines.erase(found);
    }
    return lines;
}

void press(QWidget *widget, int key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent down(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(widget, &up);
}

void triggerMenuItem(TForm1 &form, const QString &name)
{
    const std::unique_ptr<QMenu> menu(form.quizContextMenu());
    QAction *item = menu->findChild<QAction *>(name);
    ASSERT_NE(item, nullptr) << "no " << name.toStdString() << " in the context menu";
    ASSERT_TRUE(item->isEnabled()) << name.toStdString() << " is greyed";
    item->trigger();
}

// The questions drawn since the quiz held `before` lines, in their stored form; empty lines added
// past the end of the base are no questions.
Lines drawnSince(TForm1 &form, int before)
{
    Lines lines;
    for (int i = before; i < form.quizLines().count(); ++i)
        if (!form.quizLines().line(i).empty())
            lines.push_back(storedForm(form.quizLines().line(i)));
    return lines;
}

class DrawUndoTable : public testing::TestWithParam<UndoCase>
{
protected:
    void SetUp() override { folder.enter(); }
    ScratchFolder folder{"quizgen undo"};
};

TEST_P(DrawUndoTable, EveryQuestionIsInTheQuizOrTheBaseOrTakenByOthers)
{
    const UndoCase &row = GetParam();
    const Lines original = questions(row.baseSize);
    folder.write("quorbase.txt", formatText(PaneText{original, true}));
    const std::string base = folder.file("quorbase.txt");

    ModalAnswers answers;
    TForm1 form([] { return 1256198400; });
    form.setBaseLockWait(std::chrono::milliseconds(200));
    form.show();
    std::optional<TForm1> other;
    std::optional<LockedFile> holder;
    History history;
    // The base as it should read, in order: a draw takes its questions out where they stand, an
    // undo gives them back at the end in the order they were drawn.
    Lines expectedBase = original;
    Lines takenByOthers;
    Lines beforeBreak;

    for (std::size_t s = 0; s < row.steps.size(); ++s) {
        const Step &step = row.steps[s];
        SCOPED_TRACE("step " + std::to_string(s + 1));
        for (std::size_t i = 0; i < step.told.size(); ++i)
            answers.then(ModalAnswers::press(QStringLiteral("OK")));
        const int askedBefore = int(answers.asked().size());
        const int quizBefore = form.quizLines().count();
        int missing = 0;
        switch (step.act) {
        case Act::Draw: {
            drawCommand(form, step.count)->trigger();
            history.push({true, drawnSince(form, quizBefore)});
            expectedBase = without(expectedBase, history.entries.back().taken);
            break;
        }
        case Act::Sort:
            form.N9->trigger();
            history.push({false, {}});
            break;
        case Act::Number:
            form.N8->trigger();
            history.push({false, {}});
            break;
        case Act::Type: {
            QTextCursor end(form.Memo1->document());
            end.movePosition(QTextCursor::End);
            form.Memo1->setTextCursor(end);
            form.Memo1->insertPlainText(QString::fromUtf8(step.text));
            history.push({false, {}});
            break;
        }
        case Act::Undo:
        case Act::MenuUndo:
            if (step.act == Act::Undo)
                press(form.Memo1, Qt::Key_Z, Qt::ControlModifier);
            else
                triggerMenuItem(form, QStringLiteral("edit-undo"));
            if (step.told.empty() && history.done > 0) {
                --history.done;
                const Lines &back = history.entries[history.done].taken;
                expectedBase.insert(expectedBase.end(), back.begin(), back.end());
            }
            break;
        case Act::Redo:
        case Act::MenuRedo: {
            if (step.act == Act::Redo)
                press(form.Memo1, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            else
                triggerMenuItem(form, QStringLiteral("edit-redo"));
            if (history.done == history.entries.size() ||
                step.told == std::vector<const char *>{busy} ||
                step.told == std::vector<const char *>{cannotOpen})
                break;
            History::Entry next = history.entries[history.done];
            Lines back;
            for (const std::string &line : next.taken) {
                const auto at = std::find(takenByOthers.begin(), takenByOthers.end(), line);
                if (at == takenByOthers.end())
                    back.push_back(line);
            }
            missing = int(next.taken.size() - back.size());
            expectedBase = without(expectedBase, back);
            if (missing == 0) {
                ++history.done;
            } else {
                // The rest as a step of its own, and nothing more to redo.
                history.entries.resize(history.done);
                if (!back.empty())
                    history.push({true, back});
            }
            break;
        }
        case Act::OtherDraws: {
            if (!other) {
                other.emplace([] { return 7; });
                other->setBaseLockWait(std::chrono::milliseconds(200));
            }
            const int otherBefore = other->quizLines().count();
            drawCommand(*other, step.count)->trigger();
            const Lines drawn = drawnSince(*other, otherBefore);
            takenByOthers.insert(takenByOthers.end(), drawn.begin(), drawn.end());
            expectedBase = without(expectedBase, drawn);
            break;
        }
        case Act::Lock:
            holder.emplace(base, LockWait{});
            ASSERT_EQ(holder->outcome(), LockedFile::Outcome::Locked);
            break;
        case Act::Unlock:
            holder.reset();
            break;
        case Act::BreakBase:
            beforeBreak = parseText(readBytes(base)).lines;
            folder.write("quorbase.txt", readBytes(base) + std::string("\0", 1));
            break;
        case Act::RepairBase:
            folder.write("quorbase.txt", formatText(PaneText{beforeBreak, !beforeBreak.empty()}));
            break;
        case Act::DeleteBase:
            std::filesystem::remove(base);
            break;
        }

        QStringList told;
        for (const char *text : step.told)
            told << QString::fromUtf8(text)
                        .replace(QStringLiteral("%F"), QString::fromStdString(base))
                        .replace(QStringLiteral("%N"), QString::number(missing));
        EXPECT_EQ(answers.asked().mid(askedBefore).join(u'\n').toStdString(),
                  told.join(u'\n').toStdString());

        if (step.act == Act::BreakBase || step.act == Act::DeleteBase)
            continue;
        // The base holds what no one holds in a quiz; the quiz holds the draws that are done.
        const Lines inQuiz = history.inQuiz();
        EXPECT_EQ(sorted(parseText(readBytes(base)).lines),
                  sorted(without(without(original, takenByOthers), inQuiz)));
        EXPECT_EQ(parseText(readBytes(base)).lines, expectedBase) << "in another order";
        const QString quiz = form.Memo1->toPlainText();
        for (const std::string &line : original) {
            const bool shown =
                quiz.contains(QString::fromStdU16String(Cp1251::decode(readableForm(line))));
            EXPECT_EQ(shown, std::count(inQuiz.begin(), inQuiz.end(), line) > 0)
                << QString::fromStdU16String(Cp1251::decode(readableForm(line))).toStdString();
        }
    }
    form.hide();
}

INSTANTIATE_TEST_SUITE_P(Rows, DrawUndoTable, testing::ValuesIn(undoCases),
                         [](const testing::TestParamInfo<UndoCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
