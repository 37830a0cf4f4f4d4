// SPDX-License-Identifier: GPL-3.0-or-later
// Draws in the quiz pane's undo. A draw command is one step of the pane's undo, as the other
// commands are; undoing it gives the questions it drew back to the base, and redoing it takes
// them again, each as one transaction on the base. Should the transaction fail (the base
// busy, or no base any more), the step is neither undone nor redone, and the user is told: a
// question never leaves the quiz without going back to the base. Should others have drawn some
// of the questions meanwhile, redoing gives only the rest, as a step of its own, and the redo
// ends there, so that no question is given twice.
#pragma once

#include "files/basefile.h"

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class LineList;
class QMenu;
class QPlainTextEdit;
class QuestionBase;

// Where an undone draw's questions go back to, and where a redone one takes them from again.
class DrawnQuestionsStore
{
public:
    virtual ~DrawnQuestionsStore() = default;
    // Gives back the questions of the draw `drawId`, in one transaction.
    virtual void giveBack(const std::vector<Line> &lines, const std::string &drawId,
                          const LockWait &wait) = 0;
    // Takes the lines again where the base still holds them, in one transaction recorded as a
    // draw whose id goes to `drawId`; says which were taken.
    virtual std::vector<bool> takeBack(const std::vector<Line> &lines, const LockWait &wait,
                                       std::string &drawId) = 0;
};

// A base file the window holds loaded.
class BaseFileStore final : public DrawnQuestionsStore
{
public:
    explicit BaseFileStore(BaseFile &base) : m_base(base) {}
    void giveBack(const std::vector<Line> &lines, const std::string &drawId,
                  const LockWait &wait) override;
    std::vector<bool> takeBack(const std::vector<Line> &lines, const LockWait &wait,
                               std::string &drawId) override;

private:
    BaseFile &m_base;
};

// A base behind the common interface (a server's): a draw goes back by its event, whatever
// questions the pane shows for it.
class QuestionBaseStore final : public DrawnQuestionsStore
{
public:
    explicit QuestionBaseStore(QuestionBase &base) : m_base(base) {}
    void giveBack(const std::vector<Line> &lines, const std::string &drawId,
                  const LockWait &wait) override;
    std::vector<bool> takeBack(const std::vector<Line> &lines, const LockWait &wait,
                               std::string &drawId) override;

private:
    QuestionBase &m_base;
};

class DrawUndo
{
public:
    DrawUndo(QPlainTextEdit *pane, LineList &quiz, DrawnQuestionsStore &base);

    // Makes the edit block being made the step of a draw that took `taken` out of the base, as
    // the history's event `drawId` (empty where no history is kept).
    void recordDraw(std::vector<Line> taken, std::string drawId);

    // What Ctrl+Z and Ctrl+Shift+Z do in the pane, and its context menu's undo and redo, waiting
    // for the base file as `wait` says. They throw what a draw's transaction throws when the
    // step could not be undone or redone.
    void undo(const LockWait &wait);
    void redo(const LockWait &wait);

    // The pane's usual context menu, its undo and redo being these; the caller owns it.
    QMenu *contextMenu(const std::function<void(bool undo)> &undoOrRedo) const;

private:
    friend class DrawStepItem;

    // What the step's transaction did while the pane undid or redid the step.
    struct Outcome
    {
        std::exception_ptr failure;
        std::vector<Line> takenBack;
        int missing = 0;
        std::string drawId; // of the draw that took them back
    };

    void giveBack(const std::vector<Line> &lines, const std::string &drawId);
    // Takes the lines again; `drawId` becomes the id of the draw that did.
    void takeBack(const std::vector<Line> &lines, std::string &drawId);
    // Runs a step's transaction from within the pane's undo, keeping what it did, or its failure,
    // for undo() and redo() to act on once the pane is done: nothing may be thrown through it.
    template <typename Transaction> void runTransaction(Transaction transaction);
    // Moves the pane's undo, waiting for the base file as `wait` says.
    void move(void (QPlainTextEdit::*move)(), const LockWait &wait);
    // Moves the pane's undo without touching the base: to put back a step whose transaction
    // failed.
    void replay(void (QPlainTextEdit::*move)());

    QPlainTextEdit *m_pane;
    LineList &m_quiz;
    DrawnQuestionsStore &m_base;
    // How the undo or redo under way waits for the base file; the default for one the pane makes
    // on its own.
    const LockWait *m_wait = nullptr;
    bool m_replaying = false;
    std::optional<Outcome> m_outcome;
};
