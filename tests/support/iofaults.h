// SPDX-License-Identifier: GPL-3.0-or-later
// Faults injected through the I/O seam (files/iosteps.h), for the tables that fail an operation
// at every step it takes: "fail step k", looped over k until the operation no longer reaches
// step k, and "the disk has room for b bytes". Each fails a step with the reason the system
// gives for it: a folder that lets no file be made (EACCES), a full disk (ENOSPC), a broken
// device (EIO) for the rest, and a lock as if others held it.
#pragma once

#include "files/iosteps.h"
#include "support/waitchild.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

struct IoFault
{
    static constexpr int none = -1;
    int failingStep = none;                  // counted from 0, from the moment it is armed
    std::optional<std::size_t> roomForBytes; // what all writes together may put on the disk

    static IoFault failStep(int step) { return {step, {}}; }
    static IoFault diskRoom(std::size_t bytes) { return {none, bytes}; }

    std::string name() const
    {
        if (roomForBytes)
            return "a disk with room for " + std::to_string(*roomForBytes) + " bytes";
        if (failingStep != none)
            return "step " + std::to_string(failingStep) + " failing";
        return "no fault";
    }
};

inline std::string nameOf(IoStep step)
{
    switch (step) {
    case IoStep::Create:
        return "making the temporary file";
    case IoStep::Write:
        return "a write";
    case IoStep::SyncFile:
        return "flushing a file";
    case IoStep::SyncFolder:
        return "flushing the folder";
    case IoStep::Rename:
        return "a rename";
    case IoStep::Truncate:
        return "a truncation";
    case IoStep::Link:
        return "a new name";
    case IoStep::Remove:
        return "a removal";
    case IoStep::Lock:
        return "a lock";
    case IoStep::MakeFolder:
        return "making a folder";
    }
    return "?";
}

// The reason a failed step of this kind is given.
inline int errorOf(IoStep step)
{
    switch (step) {
    case IoStep::Create:
    case IoStep::MakeFolder:
        return EACCES;
    case IoStep::Write:
        return ENOSPC;
    case IoStep::Lock:
        return EAGAIN;
    default:
        return EIO;
    }
}

// What an armed fault met.
struct IoFaultReport
{
    int steps = 0;                // the steps seen
    std::vector<IoStep> seen;     // their kinds, in order
    std::optional<IoStep> failed; // the step it failed, if it failed one
    std::string failedFile;       // the file that step worked on, where it can be told
    std::size_t bytesWritten = 0; // what the writes it let through asked to write
};

// The file a step works on: its name, or the one its open descriptor has.
inline std::string fileOf(const IoCall &call)
{
    if (!call.path.empty())
        return std::string(call.path);
    if (call.fd < 0)
        return {};
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(call.fd);
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    return length > 0 ? std::string(target, std::size_t(length)) : std::string();
}

// Every fault an operation can meet, from what it did without one: each of its steps failed in
// turn, and a disk with room for fewer bytes than it wrote.
inline std::vector<IoFault> everyIoFault(const IoFaultReport &clean)
{
    std::vector<IoFault> faults;
    for (int step = 0; step < clean.steps; ++step)
        faults.push_back(IoFault::failStep(step));
    for (std::size_t bytes = 0; bytes < clean.bytesWritten; ++bytes)
        faults.push_back(IoFault::diskRoom(bytes));
    return faults;
}

// The step `fault` fails, as an operation that took the steps of `clean` meets it.
inline IoStep stepFailedBy(const IoFault &fault, const IoFaultReport &clean)
{
    return fault.roomForBytes ? IoStep::Write : clean.seen[std::size_t(fault.failingStep)];
}

// Arms `fault` until disarmIoFault(); the report fills in as the steps come.
inline std::shared_ptr<IoFaultReport> armIoFault(const IoFault &fault)
{
    auto report = std::make_shared<IoFaultReport>();
    setIoObserverForTesting([fault, report](const IoCall &call) -> IoAnswer {
        const int index = report->steps++;
        report->seen.push_back(call.step);
        if (index == fault.failingStep) {
            report->failed = call.step;
            report->failedFile = fileOf(call);
            return IoAnswer::failing(errorOf(call.step));
        }
        if (call.step == IoStep::Write && fault.roomForBytes) {
            const std::size_t room =
                *fault.roomForBytes - std::min(*fault.roomForBytes, report->bytesWritten);
            if (room == 0) {
                report->failed = call.step;
                report->failedFile = fileOf(call);
                return IoAnswer::failing(ENOSPC);
            }
            const std::size_t let = std::min(room, call.size);
            report->bytesWritten += let;
            return IoAnswer::shortWrite(let);
        }
        if (call.step == IoStep::Write)
            report->bytesWritten += call.size;
        return true;
    });
    return report;
}

inline void disarmIoFault()
{
    setIoObserverForTesting({});
}

// Does `work` in a child process killed with SIGKILL at its first write through the seam, as a
// window killed part-way through a save is. `status` is the child's; false where it had to be
// killed at the time limit instead.
template <typename Work> bool killedAtFirstWrite(Work work, int &status)
{
    const pid_t child = ::fork();
    if (child == 0) {
        setIoObserverForTesting([](const IoCall &call) {
            if (call.step == IoStep::Write)
                ::kill(::getpid(), SIGKILL);
            return true;
        });
        work();
        ::_exit(0);
    }
    return waitForChild(child, status);
}
