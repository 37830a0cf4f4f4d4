// SPDX-License-Identifier: GPL-3.0-or-later
// Waiting for a process a test started, never for ever: one still running at the limit is
// killed, so that a child that hangs fails its test instead of holding the whole run.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

inline constexpr std::chrono::seconds childTimeLimit{60};

// The child's exit status; false when it had to be killed at the limit.
inline bool waitForChild(pid_t child, int &status, std::chrono::milliseconds limit = childTimeLimit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    useconds_t pause = 500;
    for (;;) {
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child || (ended < 0 && errno != EINTR))
            return true;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(child, SIGKILL);
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return false;
        }
        ::usleep(pause);
        pause = pause < 50'000 ? pause * 2 : pause;
    }
}
