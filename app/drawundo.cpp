// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/drawundo.h"

#include "bases/questionbase.h"
#include "lines/linelist.h"
#include "panes/forms.h"
#include "quiz/foldtext.h"

#include <QAbstractUndoItem>
#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextDocument>

// A draw's mark in the pane's undo, inside the draw's edit block: the pane undoes and redoes
// the step's text, and this its questions.
class DrawStepItem final : public QAbstractUndoItem
{
public:
    DrawStepItem(DrawUndo &owner, std::vector<Line> taken, std::string drawId)
        : m_owner(owner), m_taken(std::move(taken)), m_drawId(std::move(drawId))
    {
    }

    void undo() override { m_owner.giveBack(m_taken, m_drawId); }
    // Taken again, the questions belong to the draw that took them again.
    void redo() override { m_owner.takeBack(m_taken, m_drawId); }

private:
    DrawUndo &m_owner;
    std::vector<Line> m_taken;
    // The draw the step gives back: its questions go back only while that draw holds them.
    std::string m_drawId;
};

void BaseFileStore::giveBack(const std::vector<Line> &lines, const std::string &drawId,
                             const LockWait &wait)
{
    m_base.giveBack(lines, wait, drawId);
}

std::vector<bool> BaseFileStore::takeBack(const std::vector<Line> &lines, const LockWait &wait,
                                          std::string &drawId)
{
    std::vector<bool> taken = m_base.takeBack(lines, wait);
    drawId = m_base.lastEventId();
    return taken;
}

void QuestionBaseStore::giveBack(const std::vector<Line> &, const std::string &drawId,
                                 const LockWait &wait)
{
    m_base.returnDraw(drawId, wait);
}

std::vector<bool> QuestionBaseStore::takeBack(const std::vector<Line> &lines, const LockWait &wait,
                                              std::string &drawId)
{
    const DrawnQuestions made = m_base.drawAgain(lines, wait);
    drawId = made.eventId;
    // The questions taken come in the order named, each once.
    std::vector<bool> taken(lines.size(), false);
    std::size_t next = 0;
    for (std::size_t i = 0; i < lines.size() && next < made.questions.size(); ++i)
        if (lines[i] == made.questions[next]) {
            taken[i] = true;
            ++next;
        }
    return taken;
}

DrawUndo::DrawUndo(QPlainTextEdit *pane, LineList &quiz, DrawnQuestionsStore &base)
    : m_pane(pane), m_quiz(quiz), m_base(base)
{
}

void DrawUndo::recordDraw(std::vector<Line> taken, std::string drawId)
{
    if (!taken.empty())
        m_pane->document()->appendUndoItem(
            new DrawStepItem(*this, std::move(taken), std::move(drawId)));
}

void DrawUndo::move(void (QPlainTextEdit::*move)(), const LockWait &wait)
{
    m_outcome.reset();
    m_wait = &wait;
    (m_pane->*move)();
    m_wait = nullptr;
}

void DrawUndo::undo(const LockWait &wait)
{
    move(&QPlainTextEdit::undo, wait);
    if (m_outcome && m_outcome->failure) {
        replay(&QPlainTextEdit::redo);
        std::rethrow_exception(m_outcome->failure);
    }
}

void DrawUndo::redo(const LockWait &wait)
{
    move(&QPlainTextEdit::redo, wait);
    if (!m_outcome)
        return; // no draw in that step
    if (m_outcome->failure) {
        replay(&QPlainTextEdit::undo);
        std::rethrow_exception(m_outcome->failure);
    }
    if (m_outcome->missing == 0)
        return;
    // The step as it was would give questions others have drawn since: it goes, and what could
    // be taken back becomes a step of its own, with nothing to redo after it.
    const Outcome outcome = *m_outcome;
    replay(&QPlainTextEdit::undo);
    m_pane->document()->clearUndoRedoStacks(QTextDocument::RedoStack);
    if (!outcome.takenBack.empty()) {
        const UndoStep step(m_pane);
        for (const Line &line : outcome.takenBack)
            m_quiz.append(readableForm(line));
        recordDraw(outcome.takenBack, outcome.drawId);
    }
    ShowMessage(QStringLiteral("Не удалось вернуть в викторину вопросов: ") +
                QString::number(outcome.missing) +
                QStringLiteral(". Их уже взяли из базы в другом окне или программе."));
}

void DrawUndo::replay(void (QPlainTextEdit::*move)())
{
    m_replaying = true;
    (m_pane->*move)();
    m_replaying = false;
}

template <typename Transaction> void DrawUndo::runTransaction(Transaction transaction)
{
    if (m_replaying)
        return;
    Outcome outcome;
    try {
        transaction(m_wait != nullptr ? *m_wait : LockWait{}, outcome);
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    m_outcome = std::move(outcome);
}

void DrawUndo::giveBack(const std::vector<Line> &lines, const std::string &drawId)
{
    runTransaction([&](const LockWait &wait, Outcome &) { m_base.giveBack(lines, drawId, wait); });
}

void DrawUndo::takeBack(const std::vector<Line> &lines, std::string &drawId)
{
    runTransaction([&](const LockWait &wait, Outcome &outcome) {
        const std::vector<bool> taken = m_base.takeBack(lines, wait, outcome.drawId);
        drawId = outcome.drawId;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (taken[i])
                outcome.takenBack.push_back(lines[i]);
            else
                ++outcome.missing;
        }
    });
}

QMenu *DrawUndo::contextMenu(const std::function<void(bool undo)> &undoOrRedo) const
{
    QMenu *menu = m_pane->createStandardContextMenu();
    // The pane's own undo and redo would move the text alone: ours stand in their places.
    for (QAction *standard : menu->actions()) {
        const bool undo = standard->objectName() == QStringLiteral("edit-undo");
        if (!undo && standard->objectName() != QStringLiteral("edit-redo"))
            continue;
        auto *action = new QAction(standard->icon(), standard->text(), menu);
        action->setObjectName(standard->objectName());
        action->setEnabled(standard->isEnabled());
        QObject::connect(action, &QAction::triggered, menu,
                         [undoOrRedo, undo] { undoOrRedo(undo); });
        menu->insertAction(standard, action);
        menu->removeAction(standard);
    }
    return menu;
}
