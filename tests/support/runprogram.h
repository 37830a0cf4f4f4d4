// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a built program as a separate process, with standard input from bytes and both output
// streams caught whole, so the tests see exactly what a user's shell would.
#pragma once

#include "support/scratchfolder.h"
#include "support/waitchild.h"

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

struct ProgramRun
{
    int exitCode = -1; // -1 when the process did not exit normally
    std::string out;
    std::string err;
    bool timedOut = false; // still running after childTimeLimit, and killed
};

// environment: "NAME=value" entries; the test's own environment when empty.
inline ProgramRun runProgram(const std::string &program, const std::vector<std::string> &args,
                             const std::string &input = {},
                             const std::vector<std::string> &environment = {})
{
    // Files rather than pipes: a large output cannot then block the child while we wait.
    ScratchFolder streams("program streams");
    streams.write("in", input);
    const std::string in = streams.file("in");
    const std::string out = streams.file("out");
    const std::string err = streams.file("err");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = environment;
    std::vector<char *> envp;
    for (std::string &variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    ProgramRun run;
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(),
                                    environment.empty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.err = "could not start " + program;
        return run;
    }
    int status = 0;
    run.timedOut = !waitForChild(child, status);
    if (WIFEXITED(status) && !run.timedOut)
        run.exitCode = WEXITSTATUS(status);
    run.out = readBytes(out);
    run.err = readBytes(err);
    if (run.timedOut)
        run.err += "\n(killed: still running after " + std::to_string(childTimeLimit.count()) +
                   " s)";
    return run;
}
