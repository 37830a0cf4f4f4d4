// SPDX-License-Identifier: GPL-3.0-or-later
// A question base, wherever it is kept: a base file with its history, or a base on a PostgreSQL
// server. Each change is one transaction of the base's own (files/PROTOCOL.md,
// server/PROTOCOL.md) and is made whole or not at all; what the caller learns is the same for
// both kinds, so quizbase and the windows need not know which they have.
#pragma once

#include "files/basefile.h"
#include "files/filelock.h"
#include "files/historyformat.h"
#include "lines/linelist.h"
#include "server/serverbase.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A draw made: its event, by the handle returnDraw takes, and its questions in stored form. A
// draw from an empty base takes nothing and records nothing (an empty handle).
struct DrawnQuestions
{
    std::string eventId;
    std::vector<Line> questions;
};

// What a return of a draw did. A question goes back only while that draw is what holds it
// asked: one returned since, or drawn again by a later draw, stays where it is.
struct ReturnedDraw
{
    std::vector<Line> returned;
    int returnedAlready = 0;
    int drawnAgain = 0;
    std::string drawnAgainAt; // the time of a later draw that holds some of them
};

// An event of the history with the handle a return of it takes (a file's event id; a server's
// own number, whatever id a copied event had in the file it came from).
struct ListedHistoryEvent
{
    std::string handle;
    HistoryEvent event;
};

class QuestionBase
{
public:
    virtual ~QuestionBase() = default;

    // user@host/database for a server (never with a password), the path for a file.
    virtual std::string name() const = 0;
    virtual bool onServer() const = 0;

    // Opens the base for changes: a file is read whole, a server connected to (nothing of the
    // base is read: it may hold millions of questions). Throws as the kind's load or connection
    // does.
    virtual void open(const LockWait &wait = {}) = 0;
    // The questions left, as the base holds them now.
    virtual std::int64_t count(const LockWait &wait = {}) = 0;
    // Draws up to `wanted` at random among those left, in one transaction recorded as a draw;
    // fewer where fewer are left.
    virtual DrawnQuestions draw(int wanted, const LockWait &wait = {}) = 0;
    // A draw whose transaction's outcome was lost with the connection (a server's: a file's
    // change is known made or not): on a new connection, whether it went through, and its
    // questions where it did. Nothing where no draw is pending or it was not made; throws where
    // the server cannot tell yet.
    virtual std::optional<DrawnQuestions> settleLostDraw(const LockWait &wait = {}) = 0;
    // Whether a draw's outcome is still to be learnt by settleLostDraw.
    virtual bool hasLostDraw() const = 0;
    // Draws again those of `named` that are left, one copy each (a window redoing a draw it
    // undid), in one transaction recorded as a draw; those others took meanwhile are not taken.
    // The questions taken keep the order of `named`. Throws as draw does.
    virtual DrawnQuestions drawAgain(const std::vector<Line> &named, const LockWait &wait = {}) = 0;
    // Gives back the draw `eventId` (a handle from draw or history). Throws EReturnRefused
    // where it names no draw.
    virtual ReturnedDraw returnDraw(const std::string &eventId, const LockWait &wait = {}) = 0;
    // Adds the stored lines that are neither in the base, nor asked, nor earlier among them, in
    // one transaction recorded as an import; makes the base where there is none.
    virtual BaseFile::AdditionCounts importQuestions(const std::vector<Line> &questions,
                                                     const LockWait &wait = {}) = 0;
    // What importing the lines would do to each, changing nothing.
    virtual std::vector<BaseFile::Addition> judgeImport(const std::vector<Line> &questions,
                                                        const LockWait &wait = {}) = 0;
    // The whole history, oldest first.
    virtual std::vector<ListedHistoryEvent> history(const LockWait &wait = {}) = 0;

    // A copy: the whole base, its questions left and its history, and a base made from one.
    // copyIn refuses (EBaseNotEmpty) a base that holds questions or history, writing nothing.
    virtual BaseContents copyOut(const LockWait &wait = {}) = 0;
    virtual void copyIn(const BaseContents &contents, const LockWait &wait = {}) = 0;
};

// The base a name names (bases/basename.h), not yet opened.
std::unique_ptr<QuestionBase> questionBaseNamed(const std::string &name);
