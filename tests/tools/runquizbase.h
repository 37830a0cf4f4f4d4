// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the built quizbase as a separate process, with standard input from bytes and both
// output streams caught whole, so the tests see exactly what a host's shell would.
#pragma once

#include "lines/cp1251.h"
#include "support/runprogram.h"

#include <string>
#include <vector>

using QuizbaseRun = ProgramRun;

inline QuizbaseRun runQuizbase(const std::vector<std::string> &args, const std::string &input = {})
{
    return runProgram(QUIZBASE_PATH, args, input);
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
