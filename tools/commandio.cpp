// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/commandio.h"

#include "lines/failures.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

void printError(const std::string &message)
{
    std::fprintf(stderr, "quizbase: %s\n", message.c_str());
}

std::optional<std::string> readInput(const std::optional<std::string> &file)
{
    std::FILE *in = stdin;
    if (file && *file != "-") {
        in = std::fopen(file->c_str(), "rb");
        if (!in) {
            printError("cannot read \"" + *file +
                       "\": " + systemErrorText(errno, Language::English));
            return std::nullopt;
        }
    }
    std::string bytes;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        bytes.append(buffer, got);
    const bool failed = std::ferror(in);
    const int error = errno;
    if (in != stdin)
        std::fclose(in);
    if (failed) {
        printError("cannot read " +
                   (in == stdin ? std::string("standard input") : "\"" + *file + "\"") + ": " +
                   systemErrorText(error, Language::English));
        return std::nullopt;
    }
    return bytes;
}

int writeStdout(std::string_view bytes)
{
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
        std::fflush(stdout) != 0) {
        printError("cannot write standard output: " + systemErrorText(errno, Language::English));
        return exitProblems;
    }
    return 0;
}
