// SPDX-License-Identifier: GPL-3.0-or-later
// A question base on a PostgreSQL server, with the promises a base file keeps: each change is
// one SQL transaction, made whole or not at all; a question drawn never comes back unless its
// draw is returned; two hosts drawing at once never get the same question; the history records
// every draw, return and import with its user (the login role) and host. Hosts' roles change the
// base only through the schema's functions; copying a whole base in needs the owner's rights.
// The protocol, its statements in order, what a lost connection leaves, the rights:
// server/PROTOCOL.md.
#pragma once

#include "files/basefile.h"
#include "files/history.h"
#include "server/pgconnection.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The id a client makes for each draw (a random UUID): after a connection lost once the commit
// was sent, outcomeOf() says with it whether the draw went through.
using ClientDrawId = std::array<unsigned char, 16>;
ClientDrawId newClientDrawId();
std::string clientDrawIdText(const ClientDrawId &id);

// An event as the server keeps it. `event.id` is the id it is known by outside (in a base file
// it was copied from, or its own number), `event.returns` that of the draw a return gives back.
struct ServerEvent
{
    std::int64_t id = 0;
    HistoryEvent event; // time, user, host, kind and questions, as a base file's history has them
    std::int64_t returnsDraw = 0; // for a return: the draw it returned; 0 where none is named
    std::optional<ClientDrawId> clientDrawId; // for a draw
};

// An event as a history window lists it: without its questions, but how many and the first.
struct ListedEvent
{
    std::int64_t id = 0;
    std::string time; // as a base file's history writes it
    std::string user;
    std::string host;
    HistoryKind kind = HistoryKind::Draw;
    std::string label; // the id it is known by outside
    std::int64_t returnsDraw = 0;
    std::size_t count = 0;
    Line firstQuestion;
};

// A draw's or a return's event and its questions; event 0 and none where nothing was drawn.
struct ServerChange
{
    std::int64_t eventId = 0;
    std::vector<Line> questions;
};

// What became of one question of a draw, for a return of it.
struct QuestionFate
{
    enum Kind {
        GoesBack,        // the draw still holds it asked: a return puts it back
        Returned,        // this return put it back
        ReturnedAlready, // back already, or asked by no one
        DrawnAgain,      // a later draw holds it
    };
    Line question;
    Kind kind = ReturnedAlready;
    std::string drawnAgainAt; // for DrawnAgain: the time of that draw
};

// A return of a draw: its event (0 where nothing went back, and then nothing was recorded), the
// questions it put back, and the fate of every question of the draw, in the draw's order.
struct ServerReturn
{
    std::int64_t eventId = 0;
    std::vector<Line> questions;
    std::vector<QuestionFate> fates;
};

// A whole base: its questions left and its history, oldest first.
struct BaseContents
{
    std::vector<Line> questions;
    std::vector<HistoryEvent> events;
};

class ServerBase
{
public:
    // Connects with `conninfo`, in any form libpq takes. `wait` is told and asked while the
    // server keeps this side waiting, here and in every operation; its limit bounds a wait for
    // another's lock on the server (then the operation is not made). Throws EServerFailure
    // (Unreachable, NoBase for a schema made by a newer quizgen), EBaseWaitGivenUp.
    void open(const std::string &conninfo, const LockWait &wait = {});
    // user@host/database, without a password.
    const std::string &name() const { return m_name; }

    // Whether the database holds a base (the schema quizgen).
    bool exists(const LockWait &wait = {});
    // The questions left; a database without a base has none.
    std::int64_t count(const LockWait &wait = {});

    // Draws up to `wanted` questions at random among those left, in one transaction recorded
    // as a draw with `id`. A draw made already with that id is not made again: its questions
    // are returned. Throws EServerFailure: NotMade, OutcomeUnknown (then ask outcomeOf), NoRights,
    // NoBase; EBaseWaitGivenUp.
    ServerChange draw(int wanted, const ClientDrawId &id, const LockWait &wait = {});
    // The draw made with `id`, where it went through; nothing where it was not made.
    std::optional<ServerChange> outcomeOf(const ClientDrawId &id, const LockWait &wait = {});
    // Draws those of `named` that are left (a window redoing a draw it undid), in one
    // transaction recorded as a draw with `id`, as draw does; a question another host is taking
    // meanwhile is waited for. Throws as draw does.
    ServerChange drawNamed(const std::vector<Line> &named, const ClientDrawId &id,
                           const LockWait &wait = {});
    // Returns the draw `drawEvent`: puts back those of its questions that no later event drew or
    // returned, recorded as a return naming the draw; where none is left to put back, nothing
    // is recorded. Throws EReturnRefused for an event that is no draw (then nothing changed),
    // and as draw does.
    ServerReturn returnDraw(std::int64_t drawEvent, const LockWait &wait = {});
    // What a return of the draw would do to each of its questions, changing nothing.
    std::vector<QuestionFate> drawFate(std::int64_t drawEvent, const LockWait &wait = {});
    // Adds the stored lines that are neither in the base, nor asked, nor earlier among them, in
    // one transaction recorded as an import; makes the base where the database has none. The
    // counts are a base file's.
    BaseFile::AdditionCounts importQuestions(const std::vector<Line> &questions,
                                             const LockWait &wait = {});
    // What importing the lines would do to each, as BaseFile::additionsOf judges them; changes
    // nothing. A database without a base would add them all.
    std::vector<BaseFile::Addition> judgeImport(const std::vector<Line> &questions,
                                                const LockWait &wait = {});
    // The history's events after `after` (all of them from 0), oldest first.
    std::vector<ServerEvent> history(std::int64_t after = 0, const LockWait &wait = {});
    // The same without their questions: how many each holds, and the first.
    std::vector<ListedEvent> listEvents(std::int64_t after = 0, const LockWait &wait = {});
    // One event's questions, in order.
    std::vector<Line> eventQuestions(std::int64_t event, const LockWait &wait = {});
    // The questions left, in the order they came; needs the owner's rights (a host's role may
    // draw them, not list them).
    std::vector<Line> questionsLeft(const LockWait &wait = {});

    // Copies a whole base in, its history with it, in one transaction, making the base where
    // there is none; needs the owner's rights. Refuses (EBaseNotEmpty) a base that holds questions
    // or history. A question the history holds as asked is not copied, nor a second copy of one.
    // Returns how many such lines were left out.
    int copyIn(const BaseContents &contents, const LockWait &wait = {});
    // The whole base, as one moment saw it; needs the owner's rights.
    BaseContents copyOut(const LockWait &wait = {});

private:
    PgConnection &connection(const LockWait &wait);
    // Runs `change` in one transaction, with the steps the tests watch; makes the schema first
    // where `makesBase`.
    template <typename Change>
    auto transact(const Change &change, const LockWait &wait, bool makesBase = false);
    // Runs a statement that changes nothing, once more on a new connection where the last one
    // was found lost.
    PgResult read(const std::string &sql, const std::vector<PgParam> &params, const LockWait &wait);
    [[noreturn]] void raise(const PgError &error, bool committing);
    void makeBaseIfMissing(PgConnection &connection, const LockWait &wait);
    // A base of schema version 1 moved to this version in one transaction; needs the owner.
    void upgradeFrom1(const LockWait &wait);

    std::string m_conninfo;
    std::string m_name;
    PgConnection m_connection;
};
