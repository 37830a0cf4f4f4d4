// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/serverfailure.h"

namespace {

// Builds an EServerFailure's message from one phrase per Kind, naming the base, with the server's
// reason after ": " only when there is one; e.g. NoRights on base "quiz" with no reason gives "no
// rights on the base quiz".
std::string describe(EServerFailure::Kind kind, const std::string &base, const std::string &reason)
{
    std::string what;
    switch (kind) {
    case EServerFailure::Kind::Unreachable:
        what = "cannot connect to the base " + base;
        break;
    case EServerFailure::Kind::NotMade:
        what = "the base " + base + " was not changed";
        break;
    case EServerFailure::Kind::OutcomeUnknown:
        what = "the connection to the base " + base +
               " was lost after the change was committed or not: it is not known which";
        break;
    case EServerFailure::Kind::NoRights:
        what = "no rights on the base " + base;
        break;
    case EServerFailure::Kind::NoBase:
        what = "no quizgen base at " + base;
        break;
    }
    return reason.empty() ? what : what + ": " + reason;
}

// Gives the end of an EReturnRefused message; the empty string after the switch is reached only by
// a value outside the enum.
const char *whyText(EReturnRefused::Why why)
{
    switch (why) {
    case EReturnRefused::Why::NoSuchEvent:
        return "the history holds no such event";
    case EReturnRefused::Why::NotADraw:
        return "the event is no draw";
    case EReturnRefused::Why::ReturnedAlready:
        return "the draw was returned already";
    case EReturnRefused::Why::DrawnAgain:
        return "each of its questions was drawn again or returned by a later event";
    }
    return "";
}

} // namespace

// The message is built from the arguments before the members are set; sqlState stays empty unless
// a code is given.
EServerFailure::EServerFailure(Kind kind, const std::string &base, const std::string &reason,
                               const std::string &sqlState)
    : Exception(describe(kind, base, reason)), m_kind(kind), m_base(base), m_reason(reason),
      m_sqlState(sqlState)
{
}

// Delegates with the id as decimal text, so both constructors word the message alike: NotADraw
// with 42 gives "event 42 cannot be returned: the event is no draw".
EReturnRefused::EReturnRefused(Why why, long long eventId)
    : EReturnRefused(why, std::to_string(eventId))
{
}

EReturnRefused::EReturnRefused(Why why, const std::string &eventId)
    : Exception("event " + eventId + " cannot be returned: " + whyText(why)), m_why(why)
{
}
