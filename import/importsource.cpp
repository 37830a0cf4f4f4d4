#include "import/importsource.h"

#include "import/utf8.h"
#include "panes/cp1251.h"

#include <cstdio>

namespace {

bool isWhiteSpace(char32_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0x00A0;
}

// One field on one line of its own.
std::string normalizedField(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    bool space = false;
    for (std::size_t i = 0; i < text.size();) {
        const auto sequence = Utf8::decodeAt(text, i);
        const char32_t c = sequence ? sequence->character : 0xFFFD;
        i += sequence ? sequence->length : 1;
        if (isWhiteSpace(c)) {
            space = !out.empty();
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        // The base's brackets enclose the answer alone.
        if (c == '[')
            out += '(';
        else if (c == ']')
            out += ')';
        else if (sequence)
            out.append(text.substr(i - sequence->length, sequence->length));
        else
            Utf8::append(out, c);
    }
    return out;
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
    }
    return {};
}

QuestionLine oneLine(const SourceQuestion &question)
{
    if (question.problem)
        return {{}, question.problem};
    const std::string text = normalizedField(question.question);
    const std::string answer = normalizedField(question.answer);
    if (text.empty())
        return {{}, ProblemKind::NoQuestion};
    if (answer.empty())
        return {{}, ProblemKind::NoAnswer};
    std::string line = text + " [" + answer + "]";
    const std::string accepted = normalizedField(question.accepted);
    if (!accepted.empty())
        line += " Зачёт: " + accepted;
    return {line, std::nullopt};
}

ImportedSource importSource(std::string_view bytes, SourceFormat format, SourceEncoding encoding)
{
    const SourceText source = decodeSource(bytes, encoding);
    ImportedSource imported;
    imported.encoding = source.encoding;
    imported.format = format == SourceFormat::Auto ? sniffFormat(source.text) : format;
    for (const SourceQuestion &question : parseSource(source.text, imported.format)) {
        const QuestionLine line = oneLine(question);
        if (line.problem) {
            imported.problems.push_back({question.line, *line.problem});
            continue;
        }
        std::string readable;
        readable.reserve(line.text.size());
        std::optional<char32_t> unheld;
        for (std::size_t i = 0; i < line.text.size() && !unheld;) {
            const auto sequence = Utf8::decodeAt(line.text, i);
            const char32_t c = sequence ? sequence->character : 0xFFFD;
            i += sequence ? sequence->length : 1;
            // NUL would end the line in the window's pane: the base refuses it.
            const std::optional<unsigned char> byte =
                c == 0 ? std::nullopt : Cp1251::fromUnicode(c);
            if (byte)
                readable += char(*byte);
            else
                unheld = c;
        }
        if (unheld)
            imported.problems.push_back({question.line, ProblemKind::NoCp1251Form, *unheld});
        else
            imported.questions.push_back({question.line, std::move(readable)});
    }
    return imported;
}
