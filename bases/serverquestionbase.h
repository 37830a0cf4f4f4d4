// SPDX-License-Identifier: GPL-3.0-or-later
// A question base on a PostgreSQL server: every change is one SQL transaction of ServerBase
// (server/PROTOCOL.md), the random choice the server's among the questions left. A draw whose
// outcome was lost with its connection is kept by its id until a new connection says whether it
// went through.
#pragma once

#include "bases/questionbase.h"

class ServerQuestionBase final : public QuestionBase
{
public:
    // `conninfo`: any form libpq takes (bases/basename.h).
    explicit ServerQuestionBase(std::string conninfo);

    std::string name() const override;
    bool onServer() const override { return true; }
    void open(const LockWait &wait = {}) override;
    std::int64_t count(const LockWait &wait = {}) override;
    DrawnQuestions draw(int wanted, const LockWait &wait = {}) override;
    std::optional<DrawnQuestions> settleLostDraw(const LockWait &wait = {}) override;
    bool hasLostDraw() const override { return m_lostDraw.has_value(); }
    DrawnQuestions drawAgain(const std::vector<Line> &named, const LockWait &wait = {}) override;
    ReturnedDraw returnDraw(const std::string &eventId, const LockWait &wait = {}) override;
    BaseFile::AdditionCounts importQuestions(const std::vector<Line> &questions,
                                             const LockWait &wait = {}) override;
    std::vector<BaseFile::Addition> judgeImport(const std::vector<Line> &questions,
                                                const LockWait &wait = {}) override;
    std::vector<ListedHistoryEvent> history(const LockWait &wait = {}) override;
    BaseContents copyOut(const LockWait &wait = {}) override;
    void copyIn(const BaseContents &contents, const LockWait &wait = {}) override;

    ServerBase &server() { return m_base; }

private:
    ServerBase &opened(const LockWait &wait);
    // Sends a draw under a new client id, keeping the id where its outcome was lost.
    template <typename Send> DrawnQuestions sendDraw(const LockWait &wait, const Send &send);

    std::string m_conninfo;
    bool m_opened = false;
    ServerBase m_base;
    // The id of a draw sent whose commit was not answered.
    std::optional<ClientDrawId> m_lostDraw;
};
