// SPDX-License-Identifier: GPL-3.0-or-later
#include "bases/serverquestionbase.h"

#include "server/pgconnection.h"
#include "server/serverfailure.h"

#include <charconv>
#include <set>

namespace {

// Carries a server change over as a draw made; an event id of 0 leaves the handle empty, as a draw
// that recorded nothing has.
DrawnQuestions drawnFrom(const ServerChange &change)
{
    DrawnQuestions drawn;
    if (change.eventId != 0)
        drawn.eventId = std::to_string(change.eventId);
    drawn.questions = change.questions;
    return drawn;
}

} // namespace

ServerQuestionBase::ServerQuestionBase(std::string conninfo) : m_conninfo(std::move(conninfo)) {}

std::string ServerQuestionBase::name() const
{
    // Before a connection, the name as the string gives it; after, as the server says.
    return m_opened ? m_base.name() : displayNameOf(m_conninfo);
}

void ServerQuestionBase::open(const LockWait &wait)
{
    m_base.open(m_conninfo, wait);
    // Set only once open returns, so an open that throws leaves the base unopened and the next
    // call tries again.
    m_opened = true;
}

// The methods that reach the server come through here, so the first of them connects with that
// call's wait.
ServerBase &ServerQuestionBase::opened(const LockWait &wait)
{
    if (!m_opened)
        open(wait);
    return m_base;
}

std::int64_t ServerQuestionBase::count(const LockWait &wait)
{
    return opened(wait).count(wait);
}

// sendDraw serves both draw and drawAgain, so the pending-draw check and the keeping of the id are
// the same for each.
template <typename Send>
DrawnQuestions ServerQuestionBase::sendDraw(const LockWait &wait, const Send &send)
{
    ServerBase &base = opened(wait);
    // A draw still unsettled is settled first: two draws' outcomes are not lost at once.
    if (m_lostDraw)
        throw EServerFailure(EServerFailure::Kind::OutcomeUnknown, base.name(),
                             "an earlier draw's outcome is not known yet");
    // A fresh id for each draw sent: it is what settleLostDraw later asks the server about.
    const ClientDrawId id = newClientDrawId();
    try {
        return drawnFrom(send(base, id));
    } catch (const EServerFailure &failure) {
        // Only a lost outcome keeps the id; any other failure leaves no draw pending, and every
        // failure is rethrown.
        if (failure.kind() == EServerFailure::Kind::OutcomeUnknown)
            m_lostDraw = id;
        throw;
    }
}

DrawnQuestions ServerQuestionBase::draw(int wanted, const LockWait &wait)
{
    return sendDraw(wait, [&](ServerBase &base, const ClientDrawId &id) {
        return base.draw(wanted, id, wait);
    });
}

DrawnQuestions ServerQuestionBase::drawAgain(const std::vector<Line> &named, const LockWait &wait)
{
    DrawnQuestions made = sendDraw(wait, [&](ServerBase &base, const ClientDrawId &id) {
        return base.drawNamed(named, id, wait);
    });
    // In the order they were named, whatever order the server gave them in.
    std::multiset<Line> taken(made.questions.begin(), made.questions.end());
    made.questions.clear();
    for (const Line &question : named) {
        // Each name matches at most one copy the server gave: named A, B, A with B, A given yields
        // A, B, the second A finding nothing left.
        const auto found = taken.find(question);
        if (found == taken.end())
            continue;
        made.questions.push_back(question);
        taken.erase(found);
    }
    return made;
}

std::optional<DrawnQuestions> ServerQuestionBase::settleLostDraw(const LockWait &wait)
{
    if (!m_lostDraw)
        return std::nullopt;
    // outcomeOf may throw where the server cannot tell yet; the id is then not reset below and can
    // be asked about again.
    const std::optional<ServerChange> outcome = opened(wait).outcomeOf(*m_lostDraw, wait);
    m_lostDraw.reset();
    if (!outcome)
        return std::nullopt;
    return drawnFrom(*outcome);
}

ReturnedDraw ServerQuestionBase::returnDraw(const std::string &eventId, const LockWait &wait)
{
    std::int64_t event = 0;
    const auto [end, error] =
        std::from_chars(eventId.data(), eventId.data() + eventId.size(), event);
    // The handle must be a whole positive decimal number: an empty, partly numeric, zero or
    // negative one is refused before any connection is made.
    if (error != std::errc() || end != eventId.data() + eventId.size() || event <= 0)
        throw EReturnRefused(EReturnRefused::Why::NoSuchEvent, eventId);
    const ServerReturn made = opened(wait).returnDraw(event, wait);
    ReturnedDraw returned;
    returned.returned = made.questions;
    // Only DrawnAgain and ReturnedAlready fates are counted; drawnAgainAt keeps the time of the
    // first such fate in the server's order.
    for (const QuestionFate &fate : made.fates) {
        if (fate.kind == QuestionFate::DrawnAgain) {
            ++returned.drawnAgain;
            if (returned.drawnAgainAt.empty())
                returned.drawnAgainAt = fate.drawnAgainAt;
        } else if (fate.kind == QuestionFate::ReturnedAlready) {
            ++returned.returnedAlready;
        }
    }
    return returned;
}

BaseFile::AdditionCounts ServerQuestionBase::importQuestions(const std::vector<Line> &questions,
                                                             const LockWait &wait)
{
    return opened(wait).importQuestions(questions, wait);
}

std::vector<BaseFile::Addition> ServerQuestionBase::judgeImport(const std::vector<Line> &questions,
                                                                const LockWait &wait)
{
    return opened(wait).judgeImport(questions, wait);
}

std::vector<ListedHistoryEvent> ServerQuestionBase::history(const LockWait &wait)
{
    std::vector<ListedHistoryEvent> events;
    // The handle is the server's event number in decimal, the form returnDraw parses back.
    for (ServerEvent &event : opened(wait).history(0, wait))
        events.push_back({std::to_string(event.id), std::move(event.event)});
    return events;
}

BaseContents ServerQuestionBase::copyOut(const LockWait &wait)
{
    return opened(wait).copyOut(wait);
}

void ServerQuestionBase::copyIn(const BaseContents &contents, const LockWait &wait)
{
    opened(wait).copyIn(contents, wait);
}
