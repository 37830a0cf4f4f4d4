// SPDX-License-Identifier: GPL-3.0-or-later
// The timer of the club game: the time to think (60 seconds unless the host sets another), a
// signal at its start, one ten seconds before its end, one at its end, then ten seconds to hand
// in the answers and a last signal. Time is read from a monotonic clock each time it is asked
// for, never counted in ticks, so a busy event loop or a slow repaint cannot make it drift; the
// clock is given, so that tests move it by hand.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

enum class TimerPhase {
    Idle,        // not started since the question came up
    Thinking,    // the time to think, before its last ten seconds
    LastSeconds, // its last ten seconds ("10 секунд")
    HandIn,      // ten seconds to hand in the answers ("Сдаём ответы")
    Over,        // after the last signal
};

enum class TimerSignal {
    Start,
    TenSecondsLeft,
    TimeUp,
    AnswersIn, // the end of the time to hand in
};

class GameTimer
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::chrono::seconds handInTime{10};
    static constexpr std::chrono::seconds warningBefore{10};

    explicit GameTimer(Clock clock = &std::chrono::steady_clock::now);

    // Takes effect at the next start; a running timer keeps the time it started with.
    void setThinkingTime(std::chrono::seconds time) { m_nextThinkingTime = time; }
    std::chrono::seconds thinkingTime() const { return m_thinkingTime; }

    // Space: an idle or finished timer starts from nought, a running one pauses, a paused one
    // goes on.
    void startOrPause();
    // Back to idle, as when the host moves to another question.
    void reset();

    bool running() const { return m_state == State::Running && phase() != TimerPhase::Over; }
    bool paused() const { return m_state == State::Paused; }
    TimerPhase phase() const;
    // From the start, without the pauses; it stops at the last signal.
    std::chrono::steady_clock::duration elapsed() const;
    // Whole seconds left, rounded up, of the time to think (Idle, Thinking, LastSeconds) or of the
    // time to hand in (HandIn); 0 when over.
    int secondsLeft() const;

    // The signals due since they were last taken, in order. A stall of the caller longer than
    // one phase still gives every signal it passed, once.
    std::vector<TimerSignal> takeSignals();

private:
    enum class State { Idle, Running, Paused };

    struct Mark
    {
        std::chrono::steady_clock::duration at;
        TimerSignal signal;
    };
    std::vector<Mark> marks() const;
    std::chrono::steady_clock::duration end() const { return m_thinkingTime + handInTime; }

    Clock m_clock;
    State m_state = State::Idle;
    std::chrono::seconds m_thinkingTime{60};
    std::chrono::seconds m_nextThinkingTime{60};
    std::chrono::steady_clock::time_point m_runningSince;
    std::chrono::steady_clock::duration m_before{}; // run before the last pause
    std::size_t m_signalsTaken = 0;
};
