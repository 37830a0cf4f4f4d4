// SPDX-License-Identifier: GPL-3.0-or-later
// The made-up export the import's benchmarks read, written to a file, so that the import can be
// run and timed by hand as a user runs it: quizgen_make_export QUESTIONS FILE [SEED]

#include "chgkexport.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

int main(int argc, char *argv[])
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: quizgen_make_export QUESTIONS FILE [SEED]\n");
        return 2;
    }
    const int questions = std::atoi(argv[1]);
    const auto seed = std::uint32_t(argc == 4 ? std::strtoul(argv[3], nullptr, 10) : 28);
    if (questions <= 0) {
        std::fprintf(stderr, "quizgen_make_export: QUESTIONS must be a positive number\n");
        return 2;
    }
    try {
        const std::uint64_t size = bench::writeChgkExportKoi8r(argv[2], questions, seed);
        std::printf("%s: %d questions, %.1f MB in KOI8-R\n", argv[2], questions,
                    double(size) / 1e6);
    } catch (const std::runtime_error &failure) {
        std::fprintf(stderr, "quizgen_make_export: %s\n", failure.what());
        return 1;
    }
    return 0;
}
