// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/gametimer.h"

#include <algorithm>

// The clock is read afresh on every query instead of being sampled here; a timer made with a
// hand-moved clock sees each move at its next call.
GameTimer::GameTimer(Clock clock) : m_clock(std::move(clock)) {}

void GameTimer::startOrPause()
{
    // An idle timer, or one past its last signal, starts afresh. It takes up any thinking time set
    // since and clears the run banked before pauses. It also clears the count of signals taken, so
    // Start at mark 0 is due at once.
    if (m_state == State::Idle || phase() == TimerPhase::Over) {
        m_thinkingTime = m_nextThinkingTime;
        m_before = {};
        m_signalsTaken = 0;
        m_runningSince = m_clock();
        m_state = State::Running;
    } else if (m_state == State::Running) {
        // Pausing banks the run so far. While Paused, elapsed() reads m_before alone.
        m_before = elapsed();
        m_state = State::Paused;
    } else {
        // Only the clock reading restarts, so the time spent paused is never counted.
        m_runningSince = m_clock();
        m_state = State::Running;
    }
}

void GameTimer::reset()
{
    m_state = State::Idle;
    m_before = {};
    m_signalsTaken = 0;
    m_thinkingTime = m_nextThinkingTime;
}

std::chrono::steady_clock::duration GameTimer::elapsed() const
{
    auto run = m_before;
    if (m_state == State::Running)
        run += m_clock() - m_runningSince;
    // The run is capped at end(), so a timer left running reads the same after its last signal:
    // with 60 seconds to think, it never passes 70.
    return std::min(run, end());
}

TimerPhase GameTimer::phase() const
{
    if (m_state == State::Idle)
        return TimerPhase::Idle;
    const auto run = elapsed();
    if (run >= end())
        return TimerPhase::Over;
    if (run >= m_thinkingTime)
        return TimerPhase::HandIn;
    // With 60 seconds to think, LastSeconds runs from 50 to 60 seconds of run. A time of 10
    // seconds or less goes straight from Thinking to HandIn.
    if (m_thinkingTime > warningBefore && run >= m_thinkingTime - warningBefore)
        return TimerPhase::LastSeconds;
    return TimerPhase::Thinking;
}

int GameTimer::secondsLeft() const
{
    using namespace std::chrono;
    const auto run = m_state == State::Idle ? steady_clock::duration{} : elapsed();
    const auto until =
        run < m_thinkingTime ? duration_cast<steady_clock::duration>(m_thinkingTime) : end();
    // With 60 seconds to think, a run of 59.2 s gives ceil(0.8) = 1. A run of 65.5 s counts to
    // end() and gives ceil(4.5) = 5. Over gives 0, since elapsed() stops at end().
    return int(ceil<seconds>(until - run).count());
}

std::vector<GameTimer::Mark> GameTimer::marks() const
{
    std::vector<Mark> marks{{{}, TimerSignal::Start}};
    // A time to think of ten seconds or less has no last ten seconds of its own to announce.
    if (m_thinkingTime > warningBefore)
        marks.push_back({m_thinkingTime - warningBefore, TimerSignal::TenSecondsLeft});
    marks.push_back({m_thinkingTime, TimerSignal::TimeUp});
    marks.push_back({end(), TimerSignal::AnswersIn});
    return marks;
}

std::vector<TimerSignal> GameTimer::takeSignals()
{
    std::vector<TimerSignal> due;
    if (m_state == State::Idle)
        return due;
    const auto run = elapsed();
    const std::vector<Mark> all = marks();
    // m_signalsTaken indexes marks(), which are in order of time. The index stays valid because
    // the marks' length changes only with m_thinkingTime, and that is set only where the count is
    // reset. A stall from 45 s to 62 s of a 60-second time gives TenSecondsLeft and TimeUp in one
    // call.
    for (; m_signalsTaken < all.size() && all[m_signalsTaken].at <= run; ++m_signalsTaken)
        due.push_back(all[m_signalsTaken].signal);
    return due;
}
