// SPDX-License-Identifier: GPL-3.0-or-later
// The steps of every transaction on a server base pass through here: the tests end the
// server's side of a connection at a chosen step (pg_terminate_backend) or lose this side's,
// as a network does, and check what the next connection finds. Outside tests nothing watches.
// The protocol, its statements and what a lost connection leaves: server/PROTOCOL.md.
#pragma once

#include <functional>

enum class ServerStep {
    Begun,     // BEGIN answered
    Changed,   // the operation's statement answered, its transaction still open
    CommitSent // COMMIT sent, its answer not read yet: the commit point
};

// What a watcher makes of a step: go ahead, or drop this side of the connection there, as if
// the network had gone (at CommitSent: before the commit's answer is read).
enum class ServerStepAnswer { Proceed, LoseConnection };

// Called at each step with the server process's id of the connection. Empty: no watching.
using ServerStepWatcher = std::function<ServerStepAnswer(ServerStep step, int serverPid)>;
void setServerStepWatcherForTesting(ServerStepWatcher watcher);

ServerStepAnswer serverStepReached(ServerStep step, int serverPid);
