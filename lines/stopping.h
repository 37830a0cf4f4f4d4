// SPDX-License-Identifier: GPL-3.0-or-later
// Long work that its user may give up: reading and judging a large source for the import's
// preview. Such work looks at its stop token every so often and, where a stop was asked for,
// throws Stopped, which unwinds it with nothing to report. Stopped is no failure: it carries no
// message and is caught only by whoever asked for the stop.
#pragma once

#include <stop_token>

struct Stopped
{
};

inline void stopIfAsked(const std::stop_token &stop)
{
    if (stop.stop_requested())
        throw Stopped();
}
