// Runs the built quizbase as a separate process, with standard input from bytes and both
// output streams caught whole, so the tests see exactly what a host's shell would.
#pragma once

#include "panes/cp1251.h"

// scratchfolder.h uses std::vector without including <vector>.
// clang-format off
#include <vector>
#include "support/scratchfolder.h"
// clang-format on

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

struct QuizbaseRun
{
    int exitCode = -1; // -1 when the process did not exit normally
    std::string out;
    std::string err;
};

inline QuizbaseRun runQuizbase(const std::vector<std::string> &args, const std::string &input = {})
{
    // Files rather than pipes: a large output cannot then block the child while we wait.
    ScratchFolder streams("quizbase streams");
    streams.write("in", input);
    const std::string in = streams.file("in");
    const std::string out = streams.file("out");
    const std::string err = streams.file("err");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    std::vector<std::string> words{QUIZBASE_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    QuizbaseRun run;
    pid_t child = 0;
    const int spawned = posix_spawn(&child, QUIZBASE_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.err = "could not start " QUIZBASE_PATH;
        return run;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    run.out = readBytes(out);
    run.err = readBytes(err);
    return run;
}

// Windows-1251 bytes of a text; the core's table is checked against the C library's.
inline std::string cp1251(std::u16string_view text)
{
    return Cp1251::encode(text);
}

// Windows-1251 bytes as UTF-8, to compare the base with the readable questions.
inline std::string utf8FromCp1251(std::string_view bytes)
{
    std::string text;
    for (const char16_t c : Cp1251::decode(bytes)) {
        if (c < 0x80) {
            text += char(c);
        } else if (c < 0x800) {
            text += char(0xC0 | (c >> 6));
            text += char(0x80 | (c & 0x3F));
        } else {
            text += char(0xE0 | (c >> 12));
            text += char(0x80 | ((c >> 6) & 0x3F));
            text += char(0x80 | (c & 0x3F));
        }
    }
    return text;
}
