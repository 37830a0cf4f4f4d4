// SPDX-License-Identifier: GPL-3.0-or-later
// What goes wrong with a base on a PostgreSQL server, in the terms a window or quizbase needs to
// tell the user: the server's own words (libpq's message and the SQLSTATE) are kept as the
// reason, and what became of the operation is said plainly: not made, or made for all anyone on
// this side can know (a connection lost once the commit was sent).
// The protocol, its statements and what a lost connection leaves: server/PROTOCOL.md.
#pragma once

#include "lines/failures.h"

#include <string>

class EServerFailure : public Exception
{
public:
    enum class Kind {
        Unreachable,    // no connection could be made (down, refused, a wrong password, timeout)
        NotMade,        // the operation failed or the connection was lost before its commit
        OutcomeUnknown, // the connection was lost after the commit was sent: ask outcomeOf
        NoRights,       // the role may not do it: not granted quizgen_host
        NoBase,         // the database holds no quizgen base (or one made by a newer quizgen)
    };

    // `base`: the base's display name, never with a password; `reason`: the server's words.
    EServerFailure(Kind kind, const std::string &base, const std::string &reason,
                   const std::string &sqlState = {});

    Kind kind() const { return m_kind; }
    const std::string &base() const { return m_base; }
    const std::string &reason() const { return m_reason; }
    // The five characters of PostgreSQL's error code; empty where libpq itself failed.
    const std::string &sqlState() const { return m_sqlState; }

private:
    Kind m_kind;
    std::string m_base;
    std::string m_reason;
    std::string m_sqlState;
};

// A copy's target, a file or a server base, holds questions or history already: nothing was
// written.
class EBaseNotEmpty : public Exception
{
public:
    explicit EBaseNotEmpty(const std::string &base)
        : Exception("the base " + base + " holds questions or history already: nothing copied")
    {
    }
};

// A return that the base's rule refuses; nothing was changed.
class EReturnRefused : public Exception
{
public:
    enum class Why {
        NoSuchEvent,
        NotADraw,
        ReturnedAlready,
        DrawnAgain, // every question of the draw was drawn or returned by a later event
    };
    EReturnRefused(Why why, long long eventId);
    // A base file's event, known by its id there.
    EReturnRefused(Why why, const std::string &eventId);
    Why why() const { return m_why; }

private:
    Why m_why;
};
