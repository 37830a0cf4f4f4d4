// SPDX-License-Identifier: GPL-3.0-or-later
// The game's timer on a clock the test moves by hand: its phases, the seconds it shows, its
// signals, and pauses, at the moments around every edge.

#include "game/gametimer.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A clock that moves only when advance is called. The lambda from clock() captures this and reads
// m_now on every call, so a HandClock must outlive every timer built on it.
class HandClock
{
public:
    GameTimer::Clock clock()
    {
        return [this] { return m_now; };
    }
    void advance(Clock::duration by) { m_now += by; }

private:
    // Far from the epoch: nothing may take the clock's reading for time since the start.
    Clock::time_point m_now = Clock::time_point(1234567s);
};

// A timer on the hand's clock, started with this time to think.
GameTimer startedTimer(HandClock &hand, int thinkingSeconds)
{
    // The thinking time is set before the start, and the timer must take it up at that start,
    // since a time set while running waits for the next start.
    GameTimer timer(hand.clock());
    timer.setThinkingTime(std::chrono::seconds(thinkingSeconds));
    timer.startOrPause();
    return timer;
}

struct PhaseCase
{
    const char *name;
    int thinkingSeconds;
    // The clock reading is the start plus this offset, and the timer is checked there.
    Clock::duration at; // after the start
    TimerPhase phase;
    int secondsLeft;
};

std::ostream &operator<<(std::ostream &out, const PhaseCase &row)
{
    return out << row.name;
}

using enum TimerPhase;

// With T seconds to think, the phase is Thinking until T-10, LastSeconds from T-10 to T, HandIn
// for the next 10 seconds and Over from T+10. The seconds shown round up, so 1ms in shows 60 and
// 50s-1ms in shows 11. In HandIn they count the 10 hand-in seconds down, so 65s shows 5. For T of
// 10 there is no LastSeconds phase, and 5 seconds are over at 15s.
const PhaseCase phaseCases[] = {
    {"club_at_the_start", 60, 0s, Thinking, 60},
    {"club_a_moment_in", 60, 1ms, Thinking, 60},
    {"club_one_second_in", 60, 1s, Thinking, 59},
    {"club_just_before_ten_left", 60, 50s - 1ms, Thinking, 11},
    {"club_ten_left", 60, 50s, LastSeconds, 10},
    {"club_last_moment_to_think", 60, 60s - 1ms, LastSeconds, 1},
    {"club_time_up_hand_in", 60, 60s, HandIn, 10},
    {"club_hand_in_half_way", 60, 65s, HandIn, 5},
    {"club_last_moment_to_hand_in", 60, 70s - 1ms, HandIn, 1},
    {"club_over", 60, 70s, Over, 0},
    {"club_long_after", 60, 1h, Over, 0},
    {"thirty_ten_left_at_twenty", 30, 20s, LastSeconds, 10},
    {"thirty_before_it", 30, 19s, Thinking, 11},
    {"blitz_ten_left_at_ten", 20, 10s, LastSeconds, 10},
    {"blitz_time_up", 20, 20s, HandIn, 10},
    {"ten_seconds_have_no_last_ten_of_their_own", 10, 0s, Thinking, 10},
    {"ten_seconds_up", 10, 10s, HandIn, 10},
    {"five_seconds_over", 5, 15s, Over, 0},
    {"five_minutes_of_the_hosts_own", 300, 290s, LastSeconds, 10},
};

class TimerPhases : public testing::TestWithParam<PhaseCase>
{
};

TEST_P(TimerPhases, FollowTheClock)
{
    const PhaseCase &row = GetParam();
    HandClock hand;
    GameTimer timer = startedTimer(hand, row.thinkingSeconds);
    hand.advance(row.at);
    EXPECT_EQ(timer.phase(), row.phase);
    EXPECT_EQ(timer.secondsLeft(), row.secondsLeft);
    // Every row starts from a started timer, so it runs in every phase but Over.
    EXPECT_EQ(timer.running(), row.phase != Over);
}

INSTANTIATE_TEST_SUITE_P(Game, TimerPhases, testing::ValuesIn(phaseCases),
                         [](const testing::TestParamInfo<PhaseCase> &info) {
                             return std::string(info.param.name);
                         });

using enum TimerSignal;

struct SignalCase
{
    const char *name;
    int thinkingSeconds;
    // The clock moves by each step, and the signals are taken after each.
    std::vector<Clock::duration> steps;
    // The signals expected after each step, matched by index with steps.
    std::vector<std::vector<TimerSignal>> signals;
};

std::ostream &operator<<(std::ostream &out, const SignalCase &row)
{
    return out << row.name;
}

// The club steps add up to 0, 49, 50, 59, 60, 69, 70 and 75 seconds, so Start, TenSecondsLeft at
// 50, TimeUp at 60 and AnswersIn at 70 each come once. A jump from 1s to 66s gives both signals it
// passed, in order.
const SignalCase signalCases[] = {
    {"club_game_each_at_its_moment",
     60,
     {0s, 49s, 1s, 9s, 1s, 9s, 1s, 5s},
     {{Start}, {}, {TenSecondsLeft}, {}, {TimeUp}, {}, {AnswersIn}, {}}},
    {"a_stall_gives_every_signal_passed_once",
     60,
     {1s, 65s, 10s},
     {{Start}, {TenSecondsLeft, TimeUp}, {AnswersIn}}},
    {"ticks_between_signals_give_none", 60, {0s, 100ms, 100ms, 100ms}, {{Start}, {}, {}, {}}},
    {"blitz", 20, {0s, 10s, 10s, 10s}, {{Start}, {TenSecondsLeft}, {TimeUp}, {AnswersIn}}},
    {"ten_seconds_without_a_warning", 10, {0s, 10s, 10s}, {{Start}, {TimeUp}, {AnswersIn}}},
};

class TimerSignals : public testing::TestWithParam<SignalCase>
{
};

TEST_P(TimerSignals, ComeOnceEachInOrder)
{
    const SignalCase &row = GetParam();
    HandClock hand;
    GameTimer timer = startedTimer(hand, row.thinkingSeconds);
    ASSERT_EQ(row.steps.size(), row.signals.size());
    for (std::size_t i = 0; i < row.steps.size(); ++i) {
        hand.advance(row.steps[i]);
        // takeSignals drains what it returns, so a signal taken once is not given again.
        EXPECT_EQ(timer.takeSignals(), row.signals[i]) << "after step " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Game, TimerSignals, testing::ValuesIn(signalCases),
                         [](const testing::TestParamInfo<SignalCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(GameTimer, IdleShowsTheWholeTimeAndSignalsNothing)
{
    HandClock hand;
    GameTimer timer(hand.clock());
    hand.advance(5min);
    EXPECT_EQ(timer.phase(), Idle);
    // An idle timer shows its default of 60 seconds however far the clock has moved.
    EXPECT_EQ(timer.secondsLeft(), 60);
    EXPECT_FALSE(timer.running());
    EXPECT_TRUE(timer.takeSignals().empty());
}

TEST(GameTimer, APauseStopsTheTimeAndItsSignals)
{
    HandClock hand;
    GameTimer timer(hand.clock());
    timer.startOrPause();
    hand.advance(45s);
    EXPECT_EQ(timer.takeSignals(), std::vector<TimerSignal>{Start});
    timer.startOrPause(); // pause
    EXPECT_TRUE(timer.paused());
    EXPECT_FALSE(timer.running());
    hand.advance(10min);
    // Paused at 45s, the timer shows 15 left after 10 minutes, because paused time does not count.
    EXPECT_EQ(timer.secondsLeft(), 15);
    EXPECT_EQ(timer.phase(), Thinking);
    EXPECT_TRUE(timer.takeSignals().empty());
    timer.startOrPause(); // on again
    EXPECT_TRUE(timer.running());
    hand.advance(5s);
    EXPECT_EQ(timer.secondsLeft(), 10);
    EXPECT_EQ(timer.takeSignals(), std::vector<TimerSignal>{TenSecondsLeft});
    timer.startOrPause();
    hand.advance(1s);
    timer.startOrPause();
    hand.advance(2s);
    // 45s plus 5s plus 2s; the second spent paused is not counted.
    EXPECT_EQ(timer.elapsed(), 52s);
}

TEST(GameTimer, StartsAgainFromNoughtOnceOverOrReset)
{
    HandClock hand;
    GameTimer timer(hand.clock());
    timer.startOrPause();
    hand.advance(80s);
    EXPECT_EQ(timer.takeSignals(),
              (std::vector<TimerSignal>{Start, TenSecondsLeft, TimeUp, AnswersIn}));
    EXPECT_EQ(timer.phase(), Over);
    // Starting an Over timer begins afresh from nought with a new Start signal rather than
    // resuming; reset returns the timer to Idle, and the next start gives Start again.
    timer.startOrPause();
    EXPECT_EQ(timer.phase(), Thinking);
    EXPECT_EQ(timer.secondsLeft(), 60);
    EXPECT_EQ(timer.takeSignals(), std::vector<TimerSignal>{Start});
    hand.advance(20s);
    timer.reset();
    EXPECT_EQ(timer.phase(), Idle);
    EXPECT_EQ(timer.secondsLeft(), 60);
    timer.startOrPause();
    EXPECT_EQ(timer.takeSignals(), std::vector<TimerSignal>{Start});
}

TEST(GameTimer, ANewTimeTakesEffectAtTheNextStart)
{
    HandClock hand;
    GameTimer timer(hand.clock());
    timer.startOrPause();
    hand.advance(25s);
    // A new time set while the timer runs is stored but not used: thinkingTime still reports 60s
    // until the reset, and only then 20s.
    timer.setThinkingTime(20s);
    EXPECT_EQ(timer.thinkingTime(), 60s);
    EXPECT_EQ(timer.phase(), Thinking) << "a running timer keeps its time";
    timer.reset();
    EXPECT_EQ(timer.thinkingTime(), 20s);
    EXPECT_EQ(timer.secondsLeft(), 20);
}

} // namespace
