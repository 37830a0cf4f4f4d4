// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/sourceformats.h"

#include "lines/stopping.h"
#include "lines/textlines.h"
#include "lines/utf8.h"

#include <algorithm>
#include <array>
#include <type_traits>

namespace {

constexpr std::string_view acceptedWords[] = {"Зачёт:", "Зачет:"};
// Several answers of one field (GIFT's "=A =B", two "Зачёт:" fields) in one.
constexpr std::string_view answerSeparator = "; ";

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

struct SourceLine
{
    int number;
    std::string_view text;
};

// Calls `each` with every line, numbered from 1, in order, as the base splits them; a NUL byte is
// text, which the line it stands in reports. Stops early where `each` returns false, and gives up
// where `stop` is asked for (Stopped).
template <typename Each>
void forEachLine(std::string_view text, Each each, const std::stop_token &stop = {})
{
    int number = 1;
    splitLines<NulByte::IsText>(text, [&](std::size_t offset, std::size_t length) {
        // A look at the token for every few thousand lines costs nothing a reading would notice.
        if (number % 4096 == 0)
            stopIfAsked(stop);
        const SourceLine line{number++, text.substr(offset, length)};
        if constexpr (std::is_same_v<decltype(each(line)), bool>)
            return each(line);
        else
            each(line);
    });
}

// Appends a field's next line, or another answer to a field of answers.
void appendTo(std::string &field, std::string_view text, std::string_view separator = "\n")
{
    if (!field.empty() && !text.empty())
        field += separator;
    field += text;
}

// Lower case, with Ё as Е.
char32_t foldedCharacter(char32_t c)
{
    if (c >= U'A' && c <= U'Z')
        c += 0x20;
    else if (c >= 0x0410 && c <= 0x042F)
        c += 0x20;
    if (c == 0x0401 || c == 0x0451)
        c = 0x0435;
    return c;
}

// Lower case, with Ё as Е, for names of columns a spreadsheet's author typed.
std::string folded(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto sequence = Utf8::decodeAt(text, i);
        if (!sequence) {
            out += text[i++];
            continue;
        }
        Utf8::append(out, foldedCharacter(sequence->character));
        i += sequence->length;
    }
    return out;
}

// --- lines: "question [answer]", or this tool's own "question [answer] Зачёт: accepted"

// --- chgk: the question database's text export, fields headed "Вопрос 1:", "Ответ:" ...

enum class Field { Question, Answer, Accepted, Dropped, Section };

struct FieldName
{
    std::string_view name;
    Field field;
};

// Sections head a tournament or a tour: a question ends before them.
constexpr std::array chgkFields = {
    FieldName{"Вопрос", Field::Question},
    FieldName{"Ответ", Field::Answer},
    FieldName{"Зачёт", Field::Accepted},
    FieldName{"Зачет", Field::Accepted},
    FieldName{"Незачёт", Field::Dropped},
    FieldName{"Незачет", Field::Dropped},
    FieldName{"Комментарий", Field::Dropped},
    FieldName{"Комментарии", Field::Dropped},
    FieldName{"Источник", Field::Dropped},
    FieldName{"Источники", Field::Dropped},
    FieldName{"Автор", Field::Dropped},
    FieldName{"Авторы", Field::Dropped},
    FieldName{"Раздаточный материал", Field::Dropped},
    FieldName{"Чемпионат", Field::Section},
    FieldName{"Турнир", Field::Section},
    FieldName{"Пакет", Field::Section},
    FieldName{"Тур", Field::Section},
    FieldName{"Дата", Field::Section},
    FieldName{"Редактор", Field::Section},
    FieldName{"Редакторы", Field::Section},
    FieldName{"Инфо", Field::Section},
    FieldName{"Вид", Field::Section},
    FieldName{"Тип", Field::Section},
    FieldName{"Копирайт", Field::Section},
    FieldName{"URL", Field::Section},
};

struct Header
{
    Field field;
    std::string_view rest; // the field's text on the header's own line
};

// The field names folded as folded() folds, for headers written in any case.
const std::array<std::string, chgkFields.size()> &foldedChgkNames()
{
    static const std::array<std::string, chgkFields.size()> names = [] {
        std::array<std::string, chgkFields.size()> folding;
        for (std::size_t k = 0; k < chgkFields.size(); ++k)
            folding[k] = folded(chgkFields[k].name);
        return folding;
    }();
    return names;
}

// "Вопрос 12:", "вопрос 4:", "Вопрос 8.", "Вопрос 12.:", "ОТВЕТ:": a field's name in any case,
// a number where it has one, and ":" or ".".
std::optional<Header> chgkHeader(std::string_view line)
{
    const std::string_view t = trimmed(line);
    // A header's name is short: the text of most lines need not be searched through, nor
    // folded.
    std::size_t end = 0;
    while (end < t.size() && end < 65 && t[end] != ':' && t[end] != '.')
        ++end;
    if (end == t.size() || end == 65)
        return std::nullopt;
    std::string_view name = t.substr(0, end);
    while (!name.empty() && (isBlank(name.back()) || name.back() == '.' ||
                             (name.back() >= '0' && name.back() <= '9')))
        name.remove_suffix(1);
    constexpr std::size_t longestName = 48; // "Раздаточный материал" takes 39 bytes
    if (name.empty() || name.size() > longestName)
        return std::nullopt;
    std::string_view rest = t.substr(end + 1);
    if (t[end] == '.' && rest.starts_with(':'))
        rest.remove_prefix(1);
    // Folded in place of a string of its own: an export asks this of a line in three, and
    // folding keeps each character's length in bytes.
    std::array<char, longestName> folding;
    for (std::size_t i = 0; i < name.size();) {
        const auto sequence = Utf8::decodeAt(name, i);
        if (!sequence) {
            folding[i] = name[i];
            ++i;
            continue;
        }
        const char32_t c = foldedCharacter(sequence->character);
        if (c == sequence->character) {
            std::copy_n(name.begin() + std::ptrdiff_t(i), sequence->length,
                        folding.begin() + std::ptrdiff_t(i));
        } else if (c < 0x80) {
            folding[i] = char(c);
        } else {
            // Cyrillic, as every letter folding changes beyond ASCII: two bytes before and after.
            folding[i] = char(0xC0 | (c >> 6));
            folding[i + 1] = char(0x80 | (c & 0x3F));
        }
        i += sequence->length;
    }
    const std::string_view foldedName(folding.data(), name.size());
    for (std::size_t k = 0; k < chgkFields.size(); ++k)
        if (foldedName == foldedChgkNames()[k])
            return Header{chgkFields[k].field, rest};
    return std::nullopt;
}

// A field runs from its header to the next; the question's fields, to the next question or
// section. Each question is handed on as it is complete; its strings are kept for the next, so
// that a large source's fields are not allocated anew for every question.
class FieldCollector
{
public:
    explicit FieldCollector(const std::function<void(SourceQuestion &)> &each) : m_each(each) {}

    void start(Field field, int line, std::string_view rest)
    {
        if (field == Field::Question || field == Field::Section)
            finish();
        m_field = nullptr;
        if (field == Field::Question) {
            m_open = true;
            m_current.line = line;
            m_field = &m_current.question;
        } else if (m_open && field == Field::Answer) {
            m_field = &m_current.answer;
        } else if (m_open && field == Field::Accepted) {
            m_field = &m_current.accepted;
        }
        m_fieldStarted = false;
        more(rest);
    }
    void more(std::string_view text)
    {
        if (m_field == nullptr)
            return;
        text = trimmed(text);
        if (text.empty())
            return;
        // A second field of answers adds to the first.
        if (!m_field->empty())
            *m_field += m_fieldStarted ? std::string_view("\n") : answerSeparator;
        m_fieldStarted = true;
        *m_field += text;
    }
    void finish()
    {
        if (m_open)
            m_each(m_current);
        // What the receiver moved away is valid to clear.
        m_current.line = 0;
        m_current.question.clear();
        m_current.answer.clear();
        m_current.accepted.clear();
        m_current.problem.reset();
        m_current.problemLine = 0;
        m_open = false;
        m_field = nullptr;
    }

private:
    const std::function<void(SourceQuestion &)> &m_each;
    SourceQuestion m_current;
    bool m_open = false; // a question is being read
    std::string *m_field = nullptr;
    bool m_fieldStarted = false;
};

// "question [answer]" or "question [answer] Зачёт: accepted"; the whole line as the question
// where it has no such answer.
void readLine(SourceQuestion &question, std::string_view t)
{
    question.question.assign(t);
    question.answer.clear();
    question.accepted.clear();
    const std::size_t close = t.rfind(']');
    const std::size_t open = close == std::string_view::npos ? close : t.rfind('[', close);
    if (open == std::string_view::npos)
        return;
    const std::string_view tail = trimmed(t.substr(close + 1));
    const auto word = std::find_if(std::begin(acceptedWords), std::end(acceptedWords),
                                   [&](std::string_view w) { return tail.starts_with(w); });
    if (!tail.empty() && word == std::end(acceptedWords))
        return;
    question.question.assign(t.substr(0, open));
    question.answer.assign(t.substr(open + 1, close - open - 1));
    if (!tail.empty())
        question.accepted.assign(tail.substr(word->size()));
}

// --- 4s: lines marked "?" question, "!" answer, "=" accepted, "!=" not accepted, "/" comment,
// "^" source, "@" author, "#" headings

std::optional<Header> fourSMark(std::string_view line)
{
    const auto marked = [&](std::string_view mark) {
        return line.starts_with(mark) && (line.size() == mark.size() || isBlank(line[mark.size()]));
    };
    if (!line.empty() && line.front() == '#') {
        const std::size_t hashes = line.find_first_not_of('#');
        if (hashes == std::string_view::npos || isBlank(line[hashes]))
            return Header{Field::Section, {}};
        return std::nullopt;
    }
    static constexpr std::array marks = {
        FieldName{"!=", Field::Dropped}, FieldName{"?", Field::Question},
        FieldName{"!", Field::Answer},   FieldName{"=", Field::Accepted},
        FieldName{"/", Field::Dropped},  FieldName{"^", Field::Dropped},
        FieldName{"@", Field::Dropped},
    };
    for (const FieldName &mark : marks)
        if (marked(mark.name))
            return Header{mark.field, line.substr(mark.name.size())};
    return std::nullopt;
}

// --- csv: RFC 4180 with the delimiter sniffed, quoted fields may hold delimiters and line breaks

struct CsvRecord
{
    int line;
    std::vector<std::string> cells;
    bool unclosedQuote = false; // its row, left out from the quote on
};

// The delimiter the first record uses most, outside quotes.
char csvDelimiterOf(std::string_view text)
{
    std::array<std::size_t, 3> counts = {};
    constexpr std::array<char, 3> candidates = {'\t', ';', ','};
    bool quoted = false;
    // The first record's start is enough, even where a quote left open runs on.
    for (const char c : text.substr(0, 64 * 1024)) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == '\r' || c == '\n'))
            break;
        else if (!quoted)
            for (std::size_t k = 0; k < candidates.size(); ++k)
                counts[k] += c == candidates[k];
    }
    const auto most = std::max_element(counts.begin(), counts.end());
    return *most == 0 ? ',' : candidates[std::size_t(most - counts.begin())];
}

// Whether the quote at `at` closes a quoted cell as a cell ends: before a delimiter, a line
// break or the end, blanks aside.
bool endsCell(std::string_view text, std::size_t at, char delimiter)
{
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == delimiter || text[i] == '\r' || text[i] == '\n')
            return true;
        if (text[i] != ' ' && text[i] != '\t')
            return false;
    }
    return true;
}

// Records as RFC 4180 reads them. A quoted cell may run over line breaks, but one that never
// closes, or whose closing quote is followed by more text after such a break, is a quote left
// open by mistake: where it swallowed the rows after it, its row is a problem at its line, and
// reading goes on at the next line.
std::vector<CsvRecord> csvRecords(std::string_view text, char delimiter,
                                  const std::stop_token &stop)
{
    std::vector<CsvRecord> records;
    CsvRecord current{1, {}};
    std::string cell;
    bool quoted = false;
    int line = 1;
    // Where the open quoted cell started: its line, and where the line after it starts.
    int quoteLine = 0;
    std::size_t afterQuoteLine = 0;
    const auto endCell = [&] {
        current.cells.push_back(std::move(cell));
        cell.clear();
    };
    const auto endRecord = [&] {
        endCell();
        if (current.cells.size() > 1 || !trimmed(current.cells.front()).empty())
            records.push_back(std::move(current));
        current = {line, {}};
    };
    // Leaves the record with the open quote as a problem, and reads on after its line.
    const auto leaveUnclosed = [&](std::size_t &i) {
        records.push_back({quoteLine, {}, true});
        line = quoteLine + 1;
        current = {line, {}};
        cell.clear();
        quoted = false;
        i = afterQuoteLine - 1; // the loop's step brings it there
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i % (std::size_t(1) << 20) == 0)
            stopIfAsked(stop);
        const char c = text[i];
        const bool crlf = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                if (line > quoteLine && !endsCell(text, i, delimiter)) {
                    leaveUnclosed(i);
                    continue;
                }
                quoted = false;
            } else {
                if ((c == '\r' && !crlf) || c == '\n') {
                    if (line == quoteLine)
                        afterQuoteLine = i + 1;
                    ++line;
                } else if (crlf && line == quoteLine) {
                    afterQuoteLine = i + 2;
                }
                cell += c;
            }
        } else if (c == '"' && trimmed(cell).empty()) {
            cell.clear();
            quoted = true;
            quoteLine = line;
            afterQuoteLine = text.size() + 1;
        } else if (c == delimiter) {
            endCell();
        } else if (c == '\r' || c == '\n') {
            if (crlf)
                ++i;
            ++line;
            endRecord();
        } else {
            cell += c;
        }
        if (quoted && i + 1 == text.size() && line > quoteLine) {
            leaveUnclosed(i);
            if (i + 1 >= text.size())
                return records;
        }
    }
    if (quoted && line == quoteLine) {
        // Open on the last line: nothing after it to read on at.
        records.push_back({quoteLine, {}, true});
        return records;
    }
    if (!cell.empty() || !current.cells.empty())
        endRecord();
    return records;
}

std::vector<SourceQuestion> parseCsv(std::string_view text, const std::stop_token &stop)
{
    std::vector<CsvRecord> records = csvRecords(text, csvDelimiterOf(text), stop);
    std::size_t questionColumn = 0;
    std::size_t answerColumn = 1;
    std::size_t acceptedColumn = 2;
    std::size_t first = 0;
    if (!records.empty() && !records.front().unclosedQuote) {
        constexpr std::size_t none = std::size_t(-1);
        std::size_t named[3] = {none, none, none};
        const std::vector<CsvRecord>::size_type columns = records.front().cells.size();
        for (std::size_t k = 0; k < columns; ++k) {
            const std::string name = folded(trimmed(records.front().cells[k]));
            if (named[0] == none && (name == "вопрос" || name == "question"))
                named[0] = k;
            else if (named[1] == none && (name == "ответ" || name == "answer"))
                named[1] = k;
            else if (named[2] == none && (name == "зачет" || name == "accepted"))
                named[2] = k;
        }
        if (named[0] != none || named[1] != none || named[2] != none) {
            questionColumn = named[0];
            answerColumn = named[1];
            acceptedColumn = named[2];
            first = 1;
        }
    }
    std::vector<SourceQuestion> questions;
    for (std::size_t r = first; r < records.size(); ++r) {
        const CsvRecord &record = records[r];
        const auto cell = [&](std::size_t k) {
            return k < record.cells.size() ? record.cells[k] : std::string();
        };
        SourceQuestion question;
        question.line = record.line;
        if (record.unclosedQuote) {
            question.problem = ProblemKind::CsvUnclosedQuote;
            questions.push_back(std::move(question));
            continue;
        }
        question.question = cell(questionColumn);
        question.answer = cell(answerColumn);
        question.accepted = cell(acceptedColumn);
        questions.push_back(std::move(question));
    }
    return questions;
}

// --- gift: Moodle's questions, one a paragraph; only those a host can ask aloud are kept

// A paragraph's text with GIFT's escapes undone; `literal` tells an escaped character, which has
// no meaning of its own, from the same character as markup.
struct GiftText
{
    std::string text;
    std::vector<bool> literal;

    bool markup(std::size_t i, char c) const { return text[i] == c && !literal[i]; }
    std::size_t findMarkup(char c, std::size_t from) const
    {
        for (std::size_t i = from; i < text.size(); ++i)
            if (markup(i, c))
                return i;
        return std::string::npos;
    }
};

GiftText unescapedGift(std::string_view raw)
{
    GiftText out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        bool literal = false;
        if (c == '\\' && i + 1 < raw.size() &&
            std::string_view(":~=#{}\\n").find(raw[i + 1]) != std::string_view::npos) {
            c = raw[++i] == 'n' ? '\n' : raw[i];
            literal = true;
        }
        out.text += c;
        out.literal.push_back(literal);
    }
    return out;
}

// The answer block's choices: "=right", "~wrong", each with an optional "%weight%" and
// "#feedback", the feedback left out.
struct GiftChoice
{
    bool right;
    std::string text;
};

std::vector<GiftChoice> giftChoices(const GiftText &block)
{
    std::vector<GiftChoice> choices;
    bool inFeedback = false;
    for (std::size_t i = 0; i < block.text.size(); ++i) {
        if (block.markup(i, '=') || block.markup(i, '~')) {
            choices.push_back({block.text[i] == '=', {}});
            inFeedback = false;
        } else if (block.markup(i, '#')) {
            inFeedback = true;
        } else if (!choices.empty() && !inFeedback) {
            choices.back().text += block.text[i];
        }
    }
    for (GiftChoice &choice : choices) {
        std::string_view text = trimmed(choice.text);
        if (text.starts_with('%')) {
            const std::size_t end = text.find('%', 1);
            if (end != std::string_view::npos)
                text.remove_prefix(end + 1);
        }
        choice.text = std::string(trimmed(text));
    }
    return choices;
}

void readGiftAnswer(const GiftText &block, SourceQuestion &question)
{
    const std::string_view content = trimmed(block.text);
    if (content.empty()) {
        question.problem = ProblemKind::GiftEssay;
        return;
    }
    const std::size_t start = std::size_t(content.data() - block.text.data());
    if (block.markup(start, '#')) {
        question.problem = ProblemKind::GiftNumeric;
        return;
    }
    const std::size_t feedback = block.findMarkup('#', start);
    const std::string judgement = folded(
        trimmed(std::string_view(block.text)
                    .substr(start, feedback == std::string::npos ? feedback : feedback - start)));
    if (judgement == "t" || judgement == "true") {
        question.answer = "Верно";
        return;
    }
    if (judgement == "f" || judgement == "false") {
        question.answer = "Неверно";
        return;
    }
    if (block.text.find("->") != std::string::npos) {
        question.problem = ProblemKind::GiftMatching;
        return;
    }
    const std::vector<GiftChoice> choices = giftChoices(block);
    const bool multipleChoice =
        std::any_of(choices.begin(), choices.end(), [](const GiftChoice &c) { return !c.right; });
    for (const GiftChoice &choice : choices) {
        if (!choice.right || choice.text.empty())
            continue;
        if (question.answer.empty())
            question.answer = choice.text;
        else if (!multipleChoice)
            appendTo(question.accepted, choice.text, answerSeparator);
    }
}

GiftText slice(const GiftText &from, std::size_t begin, std::size_t end)
{
    end = std::min(end, from.text.size());
    begin = std::min(begin, end);
    return {from.text.substr(begin, end - begin),
            std::vector<bool>(from.literal.begin() + std::ptrdiff_t(begin),
                              from.literal.begin() + std::ptrdiff_t(end))};
}

SourceQuestion giftQuestion(int line, std::string_view paragraph)
{
    SourceQuestion question;
    question.line = line;
    const GiftText text = unescapedGift(paragraph);
    std::size_t start = 0;
    while (start < text.text.size() && isBlank(text.text[start]))
        ++start;
    if (start + 1 < text.text.size() && text.markup(start, ':') && text.markup(start + 1, ':')) {
        for (std::size_t i = start + 2; i + 1 < text.text.size(); ++i) {
            if (text.markup(i, ':') && text.markup(i + 1, ':')) {
                start = i + 2;
                break;
            }
        }
    }
    const std::size_t open = text.findMarkup('{', start);
    const std::size_t close = open == std::string::npos ? open : text.findMarkup('}', open);
    std::string_view before = trimmed(
        std::string_view(text.text).substr(start, open == std::string::npos ? open : open - start));
    // The markup a question's text is written in: its text is kept as it reads.
    for (const std::string_view format : {"[html]", "[moodle]", "[plain]", "[markdown]"})
        if (before.starts_with(format))
            before = trimmed(before.substr(format.size()));
    question.question = std::string(before);
    if (open == std::string::npos)
        return question; // a description, no question: it has no answer
    // "Text {=answer} more text": the answer's place is shown in the question.
    const std::string_view after = close == std::string::npos
                                       ? std::string_view()
                                       : trimmed(std::string_view(text.text).substr(close + 1));
    if (!after.empty())
        question.question += " … " + std::string(after);
    readGiftAnswer(slice(text, open + 1, close), question);
    return question;
}

struct GiftLine
{
    int number;
    std::string_view text;
};

// The line of a paragraph's first brace that does not pair: one opened inside another, one that
// closes none, or one never closed. Escaped braces are text.
std::optional<int> unpairedGiftBrace(const std::vector<GiftLine> &paragraph)
{
    std::optional<int> open;
    for (const GiftLine &line : paragraph) {
        for (std::size_t i = 0; i < line.text.size(); ++i) {
            const char c = line.text[i];
            if (c == '\\') {
                ++i;
            } else if (c == '{') {
                if (open)
                    return line.number;
                open = line.number;
            } else if (c == '}') {
                if (!open)
                    return line.number;
                open.reset();
            }
        }
    }
    return open;
}

std::vector<SourceQuestion> parseGift(std::string_view text, const std::stop_token &stop)
{
    std::vector<SourceQuestion> questions;
    std::vector<GiftLine> lines;
    std::string paragraph;
    const auto finish = [&] {
        if (!trimmed(paragraph).empty()) {
            questions.push_back(giftQuestion(lines.front().number, paragraph));
            if (const std::optional<int> brace = unpairedGiftBrace(lines)) {
                questions.back().problem = ProblemKind::GiftBraces;
                questions.back().problemLine = *brace;
            }
        }
        paragraph.clear();
        lines.clear();
    };
    forEachLine(
        text,
        [&](const SourceLine &line) {
            const std::string_view t = trimmed(line.text);
            if (t.empty()) {
                finish();
                return;
            }
            if (t.starts_with("//") || t.starts_with("$CATEGORY:"))
                return;
            lines.push_back({line.number, line.text});
            appendTo(paragraph, line.text);
        },
        stop);
    finish();
    return questions;
}

bool looksLikeGift(std::string_view line)
{
    const std::string_view t = trimmed(line);
    if (t.starts_with("::"))
        return true;
    for (std::size_t open = t.find('{'); open != std::string_view::npos;
         open = t.find('{', open + 1)) {
        const std::size_t next = t.find_first_not_of(" \t", open + 1);
        if (next != std::string_view::npos &&
            std::string_view("=~#TF}").find(t[next]) != std::string_view::npos)
            return true;
    }
    return false;
}

} // namespace

struct LineByLineParser::State
{
    State(SourceFormat format, Each each)
        : format(format), each(std::move(each)), fields(this->each)
    {
    }

    // A line that reads as a header heads a field where it starts the text, follows an empty
    // line or follows a header's own line ("Вопрос 2: текст" then "Ответ: текст"); after a line
    // of a field's text it is more of that text, as a comment's line that starts "Ответ:" is.
    void chgkLine(const SourceLine &line)
    {
        if (trimmed(line.text).empty()) {
            headerMayStart = true;
            return;
        }
        const std::optional<Header> header = headerMayStart ? chgkHeader(line.text) : std::nullopt;
        if (header)
            fields.start(header->field, line.number, header->rest);
        else
            fields.more(line.text);
        headerMayStart = header.has_value();
    }
    void fourSLine(const SourceLine &line)
    {
        if (const std::optional<Header> mark = fourSMark(line.text))
            fields.start(mark->field, line.number, mark->rest);
        else
            fields.more(line.text);
    }
    void plainLine(const SourceLine &line)
    {
        const std::string_view t = trimmed(line.text);
        if (t.empty())
            return;
        plain.line = line.number;
        readLine(plain, t);
        each(plain);
    }

    SourceFormat format;
    Each each;
    FieldCollector fields;
    bool headerMayStart = true;
    SourceQuestion plain;
    int number = 1; // of the next line
};

LineByLineParser::LineByLineParser(SourceFormat format, Each each)
    : m_state(std::make_unique<State>(format, std::move(each)))
{
}

LineByLineParser::~LineByLineParser() = default;

bool LineByLineParser::reads(SourceFormat format)
{
    return format == SourceFormat::Lines || format == SourceFormat::Chgk ||
           format == SourceFormat::FourS;
}

void LineByLineParser::feed(std::string_view text, const std::stop_token &stop)
{
    State &state = *m_state;
    splitLines<NulByte::IsText>(text, [&](std::size_t offset, std::size_t length) {
        // A look at the token for every few thousand lines costs nothing a reading would notice.
        if (state.number % 4096 == 0)
            stopIfAsked(stop);
        const SourceLine line{state.number++, text.substr(offset, length)};
        switch (state.format) {
        case SourceFormat::Chgk:
            state.chgkLine(line);
            break;
        case SourceFormat::FourS:
            state.fourSLine(line);
            break;
        default:
            state.plainLine(line);
            break;
        }
    });
}

void LineByLineParser::finish()
{
    m_state->fields.finish();
}

const char *sourceFormatName(SourceFormat format)
{
    switch (format) {
    case SourceFormat::Auto:
        return "auto";
    case SourceFormat::Lines:
        return "lines";
    case SourceFormat::Chgk:
        return "chgk";
    case SourceFormat::FourS:
        return "4s";
    case SourceFormat::Csv:
        return "csv";
    case SourceFormat::Gift:
        return "gift";
    }
    return "";
}

std::optional<SourceFormat> sourceFormatNamed(std::string_view name)
{
    for (const SourceFormat format : {SourceFormat::Auto, SourceFormat::Lines, SourceFormat::Chgk,
                                      SourceFormat::FourS, SourceFormat::Csv, SourceFormat::Gift})
        if (name == sourceFormatName(format))
            return format;
    return std::nullopt;
}

SourceFormat sniffFormat(std::string_view text)
{
    // A source's start tells its format: a large export is not read twice for it.
    constexpr int linesEnough = 10'000;
    int chgkQuestions = 0, chgkAnswers = 0, fourSQuestions = 0, fourSAnswers = 0, gift = 0;
    int readable = 0, lines = 0;
    forEachLine(text, [&](const SourceLine &line) {
        const std::string_view t = trimmed(line.text);
        if (t.empty())
            return true;
        ++lines;
        if (const std::optional<Header> header = chgkHeader(t)) {
            chgkQuestions += header->field == Field::Question;
            chgkAnswers += header->field == Field::Answer;
        }
        if (const std::optional<Header> mark = fourSMark(line.text)) {
            fourSQuestions += mark->field == Field::Question;
            fourSAnswers += mark->field == Field::Answer;
        }
        gift += looksLikeGift(t);
        readable += t.ends_with(']') || t.find("] Зачёт:") != std::string_view::npos;
        // The database's fields settle it whatever follows.
        return lines < linesEnough && !(chgkQuestions > 0 && chgkAnswers > 0);
    });
    if (chgkQuestions > 0 && chgkAnswers > 0)
        return SourceFormat::Chgk;
    if (fourSQuestions > 0 && fourSAnswers > 0)
        return SourceFormat::FourS;
    if (gift > 0)
        return SourceFormat::Gift;
    if (readable > 0 && readable * 2 >= lines)
        return SourceFormat::Lines;
    const std::string_view start = text.substr(0, 64 * 1024);
    if (start.substr(0, start.find_first_of("\r\n")).find_first_of("\t;,") !=
        std::string_view::npos)
        return SourceFormat::Csv;
    return SourceFormat::Lines;
}

std::vector<SourceQuestion> parseSource(std::string_view text, SourceFormat format,
                                        const std::stop_token &stop)
{
    if (format == SourceFormat::Auto)
        format = sniffFormat(text);
    if (format == SourceFormat::Csv)
        return parseCsv(text, stop);
    if (format == SourceFormat::Gift)
        return parseGift(text, stop);
    std::vector<SourceQuestion> questions;
    LineByLineParser parser(
        format, [&](SourceQuestion &question) { questions.push_back(std::move(question)); });
    parser.feed(text, stop);
    parser.finish();
    return questions;
}
