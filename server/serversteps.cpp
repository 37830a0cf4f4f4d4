// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/serversteps.h"

#include <utility>

namespace {

// Empty until a test sets one; every serverStepReached call in the process consults this one
// watcher.
ServerStepWatcher watcherForTesting;

} // namespace

void setServerStepWatcherForTesting(ServerStepWatcher watcher)
{
    watcherForTesting = std::move(watcher);
}

ServerStepAnswer serverStepReached(ServerStep step, int serverPid)
{
    // Without a watcher, each step proceeds.
    return watcherForTesting ? watcherForTesting(step, serverPid) : ServerStepAnswer::Proceed;
}
