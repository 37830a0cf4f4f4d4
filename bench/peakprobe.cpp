// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a command and writes its peak resident memory (kB) to a file: quizgen_peak_probe FILE
// COMMAND [ARGUMENT...]. The kernel keeps a process's peak across exec, so a command the
// benchmarks start at once would report theirs, a gigabyte of bases and sources; started from
// this small program, its peak is its own. Exits as the command did.

#include <cerrno>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: quizgen_peak_probe FILE COMMAND [ARGUMENT...]\n");
        return 2;
    }
    const pid_t child = ::fork();
    if (child < 0)
        return 2;
    if (child == 0) {
        ::execv(argv[2], argv + 2);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    std::FILE *out = std::fopen(argv[1], "w");
    if (out == nullptr || std::fprintf(out, "%ld\n", usage.ru_maxrss) < 0 || std::fclose(out) != 0)
        return 2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
