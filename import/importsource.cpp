// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/importsource.h"

#include "lines/cp1251.h"
#include "lines/stopping.h"
#include "lines/utf8.h"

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

// The Windows-1251 form of `utf8` in `bytes`, whose room is reused from question to question;
// the first character the code page cannot hold, where one stands in it.
std::optional<char32_t> toCp1251(std::string &bytes, std::string_view utf8)
{
    const std::array<unsigned char, 0x800> &twoBytes = twoByteCharacters();
    // A byte for each character, which takes at least one in UTF-8.
    bytes.resize(utf8.size());
    std::size_t length = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // ASCII, much of any line, needs no decoding.
        if (lead != 0 && lead < 0x80) {
            bytes[length++] = char(lead);
            ++i;
            continue;
        }
        const auto sequence = Utf8::decodeAt(utf8, i);
        const char32_t c = sequence ? sequence->character : 0xFFFD;
        i += sequence ? sequence->length : 1;
        // NUL would end the line in the window's pane: the base refuses it.
        std::optional<unsigned char> byte;
        if (c >= 0x80 && c < 0x800 && twoBytes[c] != 0)
            byte = twoBytes[c];
        else if (c >= 0x800)
            byte = Cp1251::fromUnicode(c);
        if (!byte)
            return c;
        bytes[length++] = char(*byte);
    }
    bytes.resize(length);
    return std::nullopt;
}

// Where one question goes: its line, or its problem. The buffers are kept for the next.
class QuestionTaker
{
public:
    QuestionTaker(ImportedSource &imported, const std::stop_token &stop, const ImportHooks &hooks)
        : m_imported(imported), m_stop(stop), m_taken(hooks.taken)
    {
    }

    void take(const SourceQuestion &question)
    {
        if (++m_counted % 4096 == 0)
            stopIfAsked(m_stop);
        if (const std::optional<ProblemKind> problem = oneLineInto(m_line, question)) {
            m_imported.problems.push_back(
                {question.problemLine != 0 ? question.problemLine : question.line, *problem});
            return;
        }
        if (const std::optional<char32_t> unheld = toCp1251(m_bytes, m_line))
            m_imported.problems.push_back({question.line, ProblemKind::NoCp1251Form, *unheld});
        else {
            m_imported.questions.push_back({question.line, m_bytes});
            if (m_taken)
                m_taken(m_bytes);
        }
    }

private:
    ImportedSource &m_imported;
    const std::stop_token &m_stop;
    const std::function<void(std::string_view)> &m_taken;
    std::size_t m_counted = 0;
    std::string m_line;
    std::string m_bytes;
};

// Where the next piece of about `size` bytes from `at` ends: after a line break, so that the
// pieces read as the whole; at the source's end where no line ends sooner.
std::size_t pieceEnd(std::string_view bytes, std::size_t at, std::size_t size)
{
    if (bytes.size() - at <= size)
        return bytes.size();
    const std::size_t lastBreak = bytes.substr(at, size).rfind('\n');
    if (lastBreak != std::string_view::npos)
        return at + lastBreak + 1;
    const std::size_t nextBreak = bytes.find('\n', at + size);
    return nextBreak == std::string_view::npos ? bytes.size() : nextBreak + 1;
}

// A source in a single-byte code page of a format read a line at a time, read a piece at a time:
// what a large export holds is never held decoded whole, nor as fields. False where the format
// is not one read so (it is sniffed from the source's start, and only a verdict that the rest
// cannot change is taken).
bool importPieceByPiece(ImportedSource &imported, std::string_view bytes, SourceFormat format,
                        const std::stop_token &stop, const ImportHooks &hooks)
{
    constexpr std::size_t piece = std::size_t(1) << 20;
    std::string text;
    std::size_t at = pieceEnd(bytes, 0, piece);
    appendSingleBytes(text, bytes.substr(0, at), imported.encoding);
    if (format == SourceFormat::Auto) {
        format = sniffFormat(text);
        // The database's fields settle it whatever follows; other verdicts need the source's
        // first ten thousand lines.
        if (at < bytes.size() && format != SourceFormat::Chgk)
            return false;
    }
    if (!LineByLineParser::reads(format))
        return false;
    imported.format = format;
    QuestionTaker taker(imported, stop, hooks);
    LineByLineParser parser(format, [&](SourceQuestion &question) { taker.take(question); });
    parser.feed(text, stop);
    while (at < bytes.size()) {
        const std::size_t end = pieceEnd(bytes, at, piece);
        text.clear();
        appendSingleBytes(text, bytes.substr(at, end - at), imported.encoding);
        if (hooks.passed)
            hooks.passed(at, end);
        parser.feed(text, stop);
        at = end;
    }
    parser.finish();
    return true;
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

std::optional<ProblemKind> oneLineInto(std::string &line, const SourceQuestion &question)
{
    line.clear();
    if (question.problem)
        return question.problem;
    line.reserve(question.question.size() + question.answer.size() + question.accepted.size() + 16);
    if (!appendField(line, question.question, false))
        return ProblemKind::NoQuestion;
    line += " [";
    if (!appendField(line, question.answer, false))
        return ProblemKind::NoAnswer;
    line += ']';
    const std::size_t acceptedStart = line.size();
    line += " Зачёт:";
    if (!appendField(line, question.accepted, true))
        line.resize(acceptedStart);
    return std::nullopt;
}

QuestionLine oneLine(const SourceQuestion &question)
{
    QuestionLine line;
    line.problem = oneLineInto(line.text, question);
    if (line.problem)
        line.text.clear();
    return line;
}

ImportedSource importSource(std::string_view bytes, SourceFormat format, SourceEncoding encoding,
                            const std::stop_token &stop, const ImportHooks &hooks)
{
    ImportedSource imported;
    imported.encoding = sourceEncodingOf(bytes, encoding, stop);
    // Telling the encoding may have read the whole source; its pieces are read again in turn.
    if (hooks.passed)
        hooks.passed(0, bytes.size());
    if ((imported.encoding == SourceEncoding::Cp1251 ||
         imported.encoding == SourceEncoding::Koi8r) &&
        importPieceByPiece(imported, bytes, format, stop, hooks))
        return imported;
    const SourceText source = decodeSource(bytes, imported.encoding, stop);
    imported.format = format == SourceFormat::Auto ? sniffFormat(source.text) : format;
    QuestionTaker taker(imported, stop, hooks);
    for (const SourceQuestion &question : parseSource(source.text, imported.format, stop))
        taker.take(question);
    addNotUtf8Lines(imported.problems, source.notUtf8);
    return imported;
}
