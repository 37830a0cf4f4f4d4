// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/commandio.h"

#include "files/sourcefile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

void printError(const std::string &message)
{
    std::fprintf(stderr, "quizbase: %s\n", message.c_str());
}

std::optional<std::string> readInput(const std::optional<std::string> &file)
{
    const bool standardInput = !file || *file == "-";
    const std::string name = standardInput ? std::string("standard input") : "\"" + *file + "\"";
    try {
        return standardInput ? readSourceStream(0) : readSourceFile(*file);
    } catch (const ESourceRefused &refusal) {
        printError("cannot read " + name + ": " + refusal.what());
    } catch (const Exception &failure) {
        printError("cannot read " + name + ": " + failure.systemReason());
    }
    return std::nullopt;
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
