// SPDX-License-Identifier: GPL-3.0-or-later
// The quiz widget's line list against the plain model of a pane's text, over random sequences of
// commands: what the fuzzers do to the in-memory list, with fixed seeds, since the widget needs
// a display.

#include "fuzz/reference_text.h"
#include "panes/plaintextlines.h"
#include "support/panetext.h"

#include <QPlainTextEdit>
#include <gtest/gtest.h>
#include <random>

namespace {

std::string randomLine(std::mt19937 &random)
{
    // Mostly short lines of few kinds of byte, so lines tie and empty lines are common; any byte
    // but CR, LF and NUL now and then.
    std::string line;
    for (std::size_t n = random() % 5 == 0 ? 0 : random() % 12; n > 0; --n) {
        char byte = "ab[]@ \xC0\xFF\x98"[random() % 9];
        if (random() % 8 == 0)
            byte = char(1 + random() % 255);
        if (byte == '\r' || byte == '\n')
            byte = 'x';
        line += byte;
    }
    return line;
}

std::string randomFile(std::mt19937 &random)
{
    std::string bytes;
    for (std::size_t n = random() % 8; n > 0; --n) {
        bytes += randomLine(random);
        bytes += std::string_view("\r\n\0\n\r\n\r", 7).substr(random() % 4, 1 + random() % 2);
    }
    return bytes;
}

TEST(PlainTextLinesAgainstTheModel, AgreeAfterEveryCommand)
{
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 random(seed);
        QPlainTextEdit edit;
        PlainTextLines pane(&edit);
        reference::Pane model;
        std::string history;

        const std::string initial = randomFile(random);
        pane.load(initial);
        model.load(initial);
        for (int step = 0; step < 120; ++step) {
            const int position = int(random() % unsigned(model.count() + 4)) - 2;
            switch (random() % 4) {
            case 0: {
                const std::string line = randomLine(random);
                pane.append(line);
                model.append(line);
                history += "append;";
                break;
            }
            case 1:
                pane.remove(position);
                model.remove(position);
                history += "remove " + std::to_string(position) + ";";
                break;
            case 2: {
                const std::string line = randomLine(random);
                pane.replace(position, line);
                model.replace(position, line);
                history += "replace " + std::to_string(position) + ";";
                break;
            }
            default:
                EXPECT_EQ(pane.line(position), model.line(position));
                history += "read;";
                break;
            }
            ASSERT_EQ(paneBytes(pane), model.bytes()) << "seed " << seed << ": " << history;
            ASSERT_EQ(pane.count(), model.count()) << "seed " << seed << ": " << history;
            ASSERT_EQ(pane.hasFinalBreak(), model.hasFinalBreak()) << "seed " << seed << ": " << history;
        }
        EXPECT_EQ(paneText(pane).lines, model.lines()) << "seed " << seed;
    }
}

} // namespace
