// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a source of one format (FUZZ_IMPORT_FORMAT), read in whatever encoding they look
// like: every question becomes one line that a base can hold and that reads as the one-line rule
// says, every problem names a line of the source, and the lines read back as the lines format
// are the same lines.
#include "fuzz_check.h"
#include "import/importsource.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using fuzzcheck::holds;
using fuzzcheck::same;

namespace {

constexpr std::string_view acceptedMark = " \xc7\xe0\xf7\xb8\xf2: "; // " Зачёт: " in Windows-1251

// A line as the rule makes it: "question [answer]" and maybe " Зачёт: accepted", one space
// between words, no brackets but those around the answer, no byte that would break the base.
void checkLine(const std::string &line)
{
    holds({"a line holds no NUL, CR, LF or tab"},
          line.find_first_of(std::string_view("\0\r\n\t", 4)) == std::string::npos);
    holds({"a line has no space at its ends"}, !line.empty() && line.front() != ' ' && line.back() != ' ');
    holds({"a line has no two spaces running"}, line.find("  ") == std::string::npos);
    holds({"a line has one pair of brackets"},
          std::count(line.begin(), line.end(), '[') == 1 && std::count(line.begin(), line.end(), ']') == 1);
    const std::size_t open = line.find(" [");
    const std::size_t close = line.find(']');
    holds({"the answer is bracketed after the question"}, open != std::string::npos && open > 0 && close > open + 2);
    const std::string_view tail = std::string_view(line).substr(close + 1);
    holds({"only accepted answers follow the answer"},
          tail.empty() || (tail.starts_with(acceptedMark) && tail.size() > acceptedMark.size()));
}

int linesIn(std::string_view bytes)
{
    int lines = 1;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')))
            ++lines;
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const ImportedSource imported = importSource(bytes, FUZZ_IMPORT_FORMAT, SourceEncoding::Auto);
    same({"the format read is the one given"}, (long long)FUZZ_IMPORT_FORMAT, (long long)imported.format);

    std::string again;
    int previous = 0;
    for (const ImportedQuestion &question : imported.questions) {
        checkLine(question.readable);
        holds({"questions come in the source's order"}, question.line >= previous);
        previous = question.line;
        again += question.readable + "\r\n";
    }
    // UTF-16 holds two bytes a line break at least; the source's own lines bound every number.
    const int lines = linesIn(bytes);
    for (const ImportProblem &problem : imported.problems)
        holds({"a problem names a line of the source"}, problem.line >= 1 && problem.line <= lines);

    // The rule is a fixed point: the lines, read as lines, are themselves.
    const ImportedSource reread = importSource(again, SourceFormat::Lines, SourceEncoding::Cp1251);
    same({"lines read back, how many"}, (long long)imported.questions.size(), (long long)reread.questions.size());
    same({"lines read back, problems"}, 0, (long long)reread.problems.size());
    for (std::size_t i = 0; i < reread.questions.size(); ++i)
        same({"a line read back", (long long)i}, imported.questions[i].readable, reread.questions[i].readable);
    return 0;
}
