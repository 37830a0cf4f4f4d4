// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/commandio.h"

#include "files/writing.h"
#include "lines/failures.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

void printError(const std::string &message)
{
    std::fprintf(stderr, "quizbase: %s\n", message.c_str());
}

std::optional<std::string> readInput(const std::optional<std::string> &file)
{
    const bool standardInput = !file || *file == "-";
    const std::string name = standardInput ? std::string("standard input") : "\"" + *file + "\"";
    const int fd = standardInput ? 0 : openNoWait(*file, O_RDONLY);
    if (fd < 0) {
        printError("cannot read " + name + ": " + std::strerror(errno));
        return std::nullopt;
    }
    const std::optional<FileDescriptor> opened =
        standardInput ? std::nullopt : std::optional<FileDescriptor>(std::in_place, fd);
    std::string bytes;
    try {
        readToEnd(fd, bytes);
    } catch (const EReadError &failure) {
        printError("cannot read " + name + ": " + failure.systemReason());
        return std::nullopt;
    }
    return bytes;
}

int writeStdout(std::string_view bytes)
{
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
        std::fflush(stdout) != 0) {
        printError(std::string("cannot write standard output: ") + std::strerror(errno));
        return exitProblems;
    }
    return 0;
}
