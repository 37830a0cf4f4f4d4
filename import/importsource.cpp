// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/importsource.h"

#include "lines/utf8.h"
#include "lines/cp1251.h"
#include "lines/stopping.h"

#include <array>
#include <cstdio>

namespace {

bool isWhiteSpace(char32_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0x00A0;
}

bool standsAsItIs(const std::optional<Utf8::Sequence> &sequence)
{
    return sequence && !isWhiteSpace(sequence->character) && sequence->character != '[' &&
           sequence->character != ']';
}

// Appends one field as one line to `out`, after a space where `spaced`; says whether the field
// had any text.
bool appendField(std::string &out, std::string_view text, bool spaced)
{
    bool any = false;
    bool space = false;
    const auto startText = [&] {
        if (any ? space : spaced)
            out += ' ';
        space = false;
        any = true;
    };
    for (std::size_t i = 0; i < text.size();) {
        // Words are copied whole: a large source has millions of them.
        std::size_t end = i;
        std::optional<Utf8::Sequence> sequence;
        while (end < text.size() && standsAsItIs(sequence = Utf8::decodeAt(text, end)))
            end += sequence->length;
        if (end > i) {
            startText();
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        if (sequence && isWhiteSpace(sequence->character)) {
            space = any;
            i += sequence->length;
            continue;
        }
        startText();
        // The base's brackets enclose the answer alone.
        if (sequence)
            out += sequence->character == '[' ? '(' : ')';
        else
            Utf8::append(out, 0xFFFD);
        i += sequence ? sequence->length : 1;
    }
    return any;
}

// The Windows-1251 byte of each character that takes two bytes in UTF-8 (U+0080 to U+07FF),
// zero where the code page has none: Russian letters are all such characters.
const std::array<unsigned char, 0x800> &twoByteCharacters()
{
    static const std::array<unsigned char, 0x800> table = [] {
        std::array<unsigned char, 0x800> bytes{};
        for (char32_t c = 0x80; c < 0x800; ++c)
            bytes[c] = Cp1251::fromUnicode(c).value_or(0);
        return bytes;
    }();
    return table;
}

struct Cp1251Text
{
    std::string bytes;
    std::optional<char32_t> unheld; // the first character the code page cannot hold
};

Cp1251Text inCp1251(std::string_view utf8)
{
    const std::array<unsigned char, 0x800> &twoBytes = twoByteCharacters();
    Cp1251Text text;
    // A byte for each character, which takes at least one in UTF-8.
    text.bytes.resize(utf8.size());
    std::size_t length = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto sequence = Utf8::decodeAt(utf8, i);
        const char32_t c = sequence ? sequence->character : 0xFFFD;
        i += sequence ? sequence->length : 1;
        // NUL would end the line in the window's pane: the base refuses it.
        std::optional<unsigned char> byte;
        if (c != 0 && c < 0x80)
            byte = static_cast<unsigned char>(c);
        else if (c >= 0x80 && c < 0x800 && twoBytes[c] != 0)
            byte = twoBytes[c];
        else if (c >= 0x800)
            byte = Cp1251::fromUnicode(c);
        if (!byte) {
            text.unheld = c;
            return text;
        }
        text.bytes[length++] = char(*byte);
    }
    text.bytes.resize(length);
    return text;
}

// Each line with bytes that are not UTF-8 is a problem of its own, in the source's order, except
// where a question skipped is reported at that line already (its text holds the replacement
// character, which no Windows-1251 file holds).
void addNotUtf8Lines(std::vector<ImportProblem> &problems, const std::vector<NotUtf8Line> &lines)
{
    if (lines.empty())
        return;
    std::vector<ImportProblem> merged;
    merged.reserve(problems.size() + lines.size());
    auto next = problems.begin();
    for (const NotUtf8Line &line : lines) {
        while (next != problems.end() && next->line < line.line)
            merged.push_back(*next++);
        if (next != problems.end() && next->line == line.line)
            continue;
        merged.push_back({line.line, ProblemKind::NotUtf8, line.byte});
    }
    merged.insert(merged.end(), next, problems.end());
    problems = std::move(merged);
}

} // namespace

std::string describeProblem(const ImportProblem &problem)
{
    switch (problem.kind) {
    case ProblemKind::NoQuestion:
        return "no question";
    case ProblemKind::NoAnswer:
        return "no answer";
    case ProblemKind::NoCp1251Form: {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", unsigned(problem.character));
        return std::string(code) + " has no Windows-1251 form";
    }
    case ProblemKind::GiftNumeric:
        return "a numeric question, which a base cannot hold";
    case ProblemKind::GiftMatching:
        return "a matching question, which a base cannot hold";
    case ProblemKind::GiftEssay:
        return "an essay question (no answer), which a base cannot hold";
    case ProblemKind::NotUtf8: {
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02X", unsigned(problem.character));
        return std::string("not valid UTF-8 (byte ") + byte + ")";
    }
    case ProblemKind::CsvUnclosedQuote:
        return "a quote that is not closed: the row is left out";
    case ProblemKind::GiftBraces:
        return "braces that do not pair (one block inside another, or one not closed)";
    }
    return {};
}

QuestionLine oneLine(const SourceQuestion &question)
{
    if (question.problem)
        return {{}, question.problem};
    QuestionLine line;
    line.text.reserve(question.question.size() + question.answer.size() + question.accepted.size() +
                      16);
    if (!appendField(line.text, question.question, false))
        return {{}, ProblemKind::NoQuestion};
    line.text += " [";
    if (!appendField(line.text, question.answer, false))
        return {{}, ProblemKind::NoAnswer};
    line.text += ']';
    const std::size_t acceptedStart = line.text.size();
    line.text += " Зачёт:";
    if (!appendField(line.text, question.accepted, true))
        line.text.resize(acceptedStart);
    return line;
}

ImportedSource importSource(std::string_view bytes, SourceFormat format, SourceEncoding encoding,
                            const std::stop_token &stop)
{
    const SourceText source = decodeSource(bytes, encoding, stop);
    ImportedSource imported;
    imported.encoding = source.encoding;
    imported.format = format == SourceFormat::Auto ? sniffFormat(source.text) : format;
    std::size_t counted = 0;
    for (const SourceQuestion &question : parseSource(source.text, imported.format, stop)) {
        if (++counted % 4096 == 0)
            stopIfAsked(stop);
        const QuestionLine line = oneLine(question);
        if (line.problem) {
            imported.problems.push_back(
                {question.problemLine != 0 ? question.problemLine : question.line, *line.problem});
            continue;
        }
        Cp1251Text readable = inCp1251(line.text);
        if (readable.unheld)
            imported.problems.push_back(
                {question.line, ProblemKind::NoCp1251Form, *readable.unheld});
        else
            imported.questions.push_back({question.line, std::move(readable.bytes)});
    }
    addNotUtf8Lines(imported.problems, source.notUtf8);
    return imported;
}
