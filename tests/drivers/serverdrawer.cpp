// SPDX-License-Identifier: GPL-3.0-or-later
// Draws from a server base as a host's window does, many times over, for the tests that run
// several such processes at once and stop the server under them.
// Usage: server_drawer CONNINFO LOG DRAWS SEED MAX_PAUSE_MS [return] [until=FILE]
// Each draw asks for 1 to 5 questions with an id of its own; with "return", each draw made is
// returned at once, as an undo does; with "until=FILE", the drawing goes on past DRAWS until
// FILE exists, so that whatever the test does meanwhile meets drawers still at work however fast
// the machine is. LOG gets, a line each:
//   drew N ID WANTED EVENT HEX...     the draw went through (EVENT 0: nothing was left)
//   failed N ID KIND REASON...        it was not made, and why
//   unknown N ID REASON...            the connection was lost once the commit was sent; then,
//   outcome N ID EVENT HEX...         once a connection is had again, what became of it
//                                     (EVENT 0: it was not made)
//   returned N EVENT                  the draw was returned
// A failed draw is tried again with a new id; DRAWS counts the draws made. Gives up (exit 1)
// after a minute without a connection.

#include "server/serverbase.h"
#include "server/serverfailure.h"
#include "support/hexlines.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// One write a record, to a file opened for appending: records of several processes never
// interleave.
void record(int log, const std::string &text)
{
    const std::string line = text + "\n";
    if (::write(log, line.data(), line.size()) != ssize_t(line.size()))
        std::_Exit(3);
}

std::string oneLine(std::string text)
{
    for (char &c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

const char *kindName(EServerFailure::Kind kind)
{
    switch (kind) {
    case EServerFailure::Kind::Unreachable:
        return "unreachable";
    case EServerFailure::Kind::NotMade:
        return "not-made";
    case EServerFailure::Kind::OutcomeUnknown:
        return "unknown";
    case EServerFailure::Kind::NoRights:
        return "no-rights";
    case EServerFailure::Kind::NoBase:
        return "no-base";
    }
    return "?";
}

std::string changeText(const ServerChange &change)
{
    std::string text = std::to_string(change.eventId);
    for (const Line &question : change.questions)
        text += " " + hexLine(question);
    return text;
}

} // namespace

int main(int argc, char *argv[])
{
    bool giveBack = false;
    std::string until;
    bool usage = argc < 6;
    for (int i = 6; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "return")
            giveBack = true;
        else if (option.starts_with("until="))
            until = option.substr(6);
        else
            usage = true;
    }
    if (usage) {
        std::fprintf(stderr, "usage: server_drawer CONNINFO LOG DRAWS SEED MAX_PAUSE_MS [return] "
                             "[until=FILE]\n");
        return 2;
    }
    const std::string conninfo = argv[1];
    const int log = ::open(argv[2], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const int draws = std::stoi(argv[3]);
    std::mt19937 random(unsigned(std::stoul(argv[4])));
    const int maxPause = std::stoi(argv[5]);
    if (log < 0)
        return 2;
    const auto goOn = [&](int made) {
        return made < draws || (!until.empty() && ::access(until.c_str(), F_OK) != 0);
    };

    ServerBase base;
    const auto deadline = [] { return std::chrono::steady_clock::now() + std::chrono::minutes(1); };
    auto giveUpAt = deadline();
    bool opened = false;
    for (int made = 0, attempt = 0; goOn(made); ++attempt) {
        if (std::chrono::steady_clock::now() > giveUpAt) {
            std::fprintf(stderr, "no connection for a minute\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % unsigned(maxPause + 1)));
        const ClientDrawId id = newClientDrawId();
        const std::string idText = clientDrawIdText(id);
        const int wanted = int(1 + random() % 5);
        try {
            if (!opened) {
                base.open(conninfo);
                opened = true;
            }
            const ServerChange drawn = base.draw(wanted, id);
            record(log, "drew " + std::to_string(attempt) + " " + idText + " " +
                            std::to_string(wanted) + " " + changeText(drawn));
            ++made;
            giveUpAt = deadline();
            if (giveBack && drawn.eventId != 0) {
                base.returnDraw(drawn.eventId);
                record(log,
                       "returned " + std::to_string(attempt) + " " + std::to_string(drawn.eventId));
            }
        } catch (const EServerFailure &failure) {
            if (failure.kind() != EServerFailure::Kind::OutcomeUnknown) {
                record(log, "failed " + std::to_string(attempt) + " " + idText + " " +
                                kindName(failure.kind()) + " " + oneLine(failure.reason()));
                if (failure.kind() == EServerFailure::Kind::NoRights ||
                    failure.kind() == EServerFailure::Kind::NoBase)
                    return 1;
                continue;
            }
            record(log, "unknown " + std::to_string(attempt) + " " + idText + " " +
                            oneLine(failure.reason()));
            // Asked until a connection answers.
            for (;;) {
                if (std::chrono::steady_clock::now() > giveUpAt) {
                    std::fprintf(stderr, "no connection for a minute to learn an outcome\n");
                    return 1;
                }
                try {
                    const std::optional<ServerChange> outcome = base.outcomeOf(id);
                    record(log, "outcome " + std::to_string(attempt) + " " + idText + " " +
                                    (outcome ? changeText(*outcome) : std::string("0")));
                    if (outcome)
                        ++made;
                    break;
                } catch (const EServerFailure &) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            }
        }
    }
    return 0;
}
