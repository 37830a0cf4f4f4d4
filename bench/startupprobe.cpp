// SPDX-License-Identifier: GPL-3.0-or-later
// What the program's start-up does with its base, alone in a fresh process: loads the base and
// its history. The start-up benchmark times it from outside. Usage: quizgen_startup_probe BASE

#include "files/basefile.h"
#include "lines/memorylinelist.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quizgen_startup_probe BASE\n");
        return 2;
    }
    MemoryLineList lines;
    BaseFile base(lines);
    base.load(argv[1]);
    // A history that could not be read would make a start-up look faster than it is.
    if (!base.historyProblem().empty()) {
        std::fprintf(stderr, "quizgen_startup_probe: %s\n", base.historyProblem().c_str());
        return 1;
    }
    return lines.count() > 0 ? 0 : 1;
}
