// SPDX-License-Identifier: GPL-3.0-or-later
// A question base kept in a file with its history beside it: every change is a BaseFile
// transaction (files/PROTOCOL.md), the draw the window's own random draw over the lines left.
#pragma once

#include "bases/questionbase.h"
#include "lines/memorylinelist.h"
#include "quiz/random.h"

class FileQuestionBase final : public QuestionBase
{
public:
    explicit FileQuestionBase(std::string path);

    std::string name() const override { return m_path; }
    bool onServer() const override { return false; }
    void open(const LockWait &wait = {}) override;
    std::int64_t count(const LockWait &wait = {}) override;
    DrawnQuestions draw(int wanted, const LockWait &wait = {}) override;
    std::optional<DrawnQuestions> settleLostDraw(const LockWait &) override { return {}; }
    bool hasLostDraw() const override { return false; }
    DrawnQuestions drawAgain(const std::vector<Line> &named, const LockWait &wait = {}) override;
    ReturnedDraw returnDraw(const std::string &eventId, const LockWait &wait = {}) override;
    BaseFile::AdditionCounts importQuestions(const std::vector<Line> &questions,
                                             const LockWait &wait = {}) override;
    std::vector<BaseFile::Addition> judgeImport(const std::vector<Line> &questions,
                                                const LockWait &wait = {}) override;
    std::vector<ListedHistoryEvent> history(const LockWait &wait = {}) override;
    BaseContents copyOut(const LockWait &wait = {}) override;
    void copyIn(const BaseContents &contents, const LockWait &wait = {}) override;

private:
    // Opened on first use: quizbase's commands use one operation each.
    BaseFile &opened(const LockWait &wait);

    std::string m_path;
    MemoryLineList m_lines;
    BaseFile m_file{m_lines};
    RandomGenerator m_random{freshSeed()};
};
