// SPDX-License-Identifier: GPL-3.0-or-later
// Draws from a base as a window does, many times over, for the tests that run several such
// processes at once on one base and kill some of them.
// Usage: base_drawer BASE LOG DRAWS SEED MAX_PAUSE_MS [undo]
// Each draw takes 1 to 5 questions in one transaction. Inside it, once the lines are drawn and
// before they are written, "drew N HEX..." goes to LOG (the readable lines, in hex); once the
// transaction has returned, "done N". A draw the process was killed in has the first line only.
// With "undo", a third of the draws are undone at once, as Ctrl+Z does: their questions go
// back in a transaction of their own, and "gave N" follows once it has returned.

#include "files/basefile.h"
#include "lines/failures.h"
#include "lines/memorylinelist.h"
#include "quiz/draw.h"
#include "quiz/random.h"
#include "support/hexlines.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// One write a record, to a file opened for appending: a record survives the process's death
// whole, and records of several processes never interleave.
void record(int log, const std::string &text)
{
    const std::string line = text + "\n";
    if (::write(log, line.data(), line.size()) != ssize_t(line.size()))
        std::_Exit(3);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 6 && !(argc == 7 && std::string(argv[6]) == "undo")) {
        std::fprintf(stderr, "usage: base_drawer BASE LOG DRAWS SEED MAX_PAUSE_MS [undo]\n");
        return 2;
    }
    const std::string basePath = argv[1];
    const int log = ::open(argv[2], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const int draws = std::stoi(argv[3]);
    std::mt19937 random(unsigned(std::stoul(argv[4])));
    const int maxPause = std::stoi(argv[5]);
    const bool undo = argc == 7;
    if (log < 0)
        return 2;

    MemoryLineList lines;
    BaseFile base(lines);
    RandomGenerator generator(unsigned(std::stoul(argv[4])));
    const LockWait patient{std::chrono::seconds(60)};
    try {
        base.load(basePath, patient);
        for (int draw = 0; draw < draws; ++draw) {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(random() % unsigned(maxPause + 1)));
            const int count = int(1 + random() % 5);
            MemoryLineList quiz;
            const std::vector<Line> taken = base.change(
                [&](LineList &baseLines) {
                    drawQuestions(baseLines, quiz, generator, count);
                    std::string drawn = "drew " + std::to_string(draw);
                    for (int i = 0; i < quiz.count(); ++i)
                        drawn += " " + hexLine(quiz.line(i));
                    record(log, drawn);
                },
                patient);
            record(log, "done " + std::to_string(draw));
            if (undo && random() % 3 == 0) {
                base.giveBack(taken, patient);
                record(log, "gave " + std::to_string(draw));
            }
        }
    } catch (const Exception &failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    return 0;
}
