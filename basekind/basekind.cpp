// SPDX-License-Identifier: GPL-3.0-or-later
#include "basekind/basekind.h"

#include "files/history.h"
#include "files/writing.h"
#include "import/sourceformats.h"
#include "lines/utf8.h"
#include "lines/textlines.h"
#include "quiz/foldtext.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace {

// What a byte is to a reader, in Windows-1251, the base's code page, or in KOI8-R, whose
// capitals and small letters sit in the other halves. ";" is no stop here: tables put it right
// before a field's first letter.
enum class ByteClass : std::uint8_t { Other, Upper, Lower, Digit, Space, Stop, Open, Close, Dash };

using ByteClasses = std::array<ByteClass, 256>;

constexpr ByteClasses classesFor(bool koi8r)
{
    ByteClasses classes{};
    for (int c = 'A'; c <= 'Z'; ++c)
        classes[c] = ByteClass::Upper;
    for (int c = 'a'; c <= 'z'; ++c)
        classes[c] = ByteClass::Lower;
    for (int c = 0xC0; c <= 0xDF; ++c)
        classes[c] = koi8r ? ByteClass::Lower : ByteClass::Upper;
    for (int c = 0xE0; c <= 0xFF; ++c)
        classes[c] = koi8r ? ByteClass::Upper : ByteClass::Lower;
    classes[koi8r ? 0xB3 : 0xA8] = ByteClass::Upper; // Ё
    classes[koi8r ? 0xA3 : 0xB8] = ByteClass::Lower; // ё
    for (int c = '0'; c <= '9'; ++c)
        classes[c] = ByteClass::Digit;
    for (const int c : {int(' '), int('\t'), 0xA0})
        classes[c] = ByteClass::Space;
    for (const int c : {int(','), int('.'), int(':'), int('!'), int('?')})
        classes[c] = ByteClass::Stop;
    for (const int c : {int('('), int('['), int('{')})
        classes[c] = ByteClass::Open;
    for (const int c : {int(')'), int(']'), int('}'), int('"'), int('\'')})
        classes[c] = ByteClass::Close;
    classes['-'] = ByteClass::Dash;
    if (!koi8r) {
        classes[0x85] = ByteClass::Stop;       // …
        for (const int c : {0xAB, 0x84, 0x93}) // « „ “
            classes[c] = ByteClass::Open;
        for (const int c : {0xBB, 0x94}) // » ”
            classes[c] = ByteClass::Close;
        for (const int c : {0x96, 0x97}) // – —
            classes[c] = ByteClass::Dash;
    }
    return classes;
}

constexpr ByteClasses cp1251Classes = classesFor(false);
constexpr ByteClasses koi8rClasses = classesFor(true);

// A text has far more small letters than capitals: where the bytes Windows-1251 takes for
// capitals are the more, the letters are KOI8-R's.
const ByteClasses &classesOf(std::string_view bytes)
{
    std::size_t lowHalf = 0;
    std::size_t highHalf = 0;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        lowHalf += byte >= 0xC0 && byte <= 0xDF;
        highHalf += byte >= 0xE0;
    }
    return lowHalf > highHalf ? koi8rClasses : cp1251Classes;
}

bool isLetter(ByteClass c)
{
    return c == ByteClass::Upper || c == ByteClass::Lower;
}

// How much a line reads as written text: a stop is followed by a space, the line's end or more
// punctuation, never by a letter; a capital begins a word; "[" opens a word after a space, "]"
// closes one. A stored line is the same characters in scrambled order, so it scores as text
// only by chance, while its readable form scores as the text it is.
int textScore(std::string_view line, const ByteClasses &classes)
{
    const auto classOf = [&](char c) { return classes[static_cast<unsigned char>(c)]; };
    int score = 0;
    const std::size_t n = line.size();
    for (std::size_t i = 0; i < n; ++i) {
        const ByteClass c = classOf(line[i]);
        const ByteClass before = i == 0 ? ByteClass::Space : classOf(line[i - 1]);
        const ByteClass after = i + 1 == n ? ByteClass::Space : classOf(line[i + 1]);
        if (c == ByteClass::Stop) {
            if (isLetter(after))
                --score;
            else if (after != ByteClass::Digit && after != ByteClass::Other)
                ++score;
        } else if (c == ByteClass::Upper) {
            if (before == ByteClass::Lower)
                --score;
            else if (before != ByteClass::Upper && before != ByteClass::Digit &&
                     before != ByteClass::Other)
                ++score;
        } else if (line[i] == '[') {
            score += before == ByteClass::Space && after != ByteClass::Space ? 1 : -1;
        } else if (line[i] == ']') {
            score += before != ByteClass::Space && !isLetter(after) ? 1 : -1;
        }
    }
    return score;
}

constexpr std::string_view acceptedWords[] = {"\xC7\xE0\xF7\xB8\xF2:", "\xC7\xE0\xF7\xE5\xF2:"};

// "question [answer]", maybe followed by " Зачёт: accepted" (Windows-1251) as the import writes
// it, or by the quiz's "@". As the line stands, without trimming spaces: a stored line's last
// character is often a space from its question, and the one before it often the answer's "]".
bool endsInAnswer(std::string_view line)
{
    if (line.ends_with('@'))
        line.remove_suffix(1);
    const std::size_t close = line.rfind(']');
    if (close == std::string_view::npos || line.find('[') >= close)
        return false;
    const std::string_view tail = line.substr(close + 1);
    if (tail.empty())
        return true;
    return std::any_of(std::begin(acceptedWords), std::end(acceptedWords),
                       [&](std::string_view word) {
                           return tail.size() > word.size() + 1 && tail.front() == ' ' &&
                                  tail.substr(1).starts_with(word);
                       });
}

// "12. " at the start, as the quiz's numbering puts it.
bool isNumbered(std::string_view line)
{
    std::size_t digits = 0;
    while (digits < line.size() && digits < 6 && line[digits] >= '0' && line[digits] <= '9')
        ++digits;
    return digits > 0 && line.substr(digits).starts_with(". ");
}

bool blank(std::string_view line)
{
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// What the lines say, each line as written and unscrambled.
struct Votes
{
    int lines = 0;    // not blank
    int readable = 0; // read better as written
    int stored = 0;   // read better unscrambled
    int answered = 0; // end in "[answer]" as written, and not unscrambled
    int numbered = 0;
    int marked = 0; // end in "@"
};

Votes votesOf(std::string_view bytes)
{
    const ByteClasses &classes = classesOf(bytes);
    Votes votes;
    splitLines(bytes, [&](std::size_t offset, std::size_t length) {
        const std::string_view line = bytes.substr(offset, length);
        if (blank(line))
            return;
        ++votes.lines;
        votes.numbered += isNumbered(line);
        votes.marked += line.ends_with('@');
        const std::string unscrambled = readableForm(line);
        // The transform leaves lines of three and four characters as they are: such a line says
        // nothing either way.
        const bool answeredAsWritten = endsInAnswer(line);
        const bool answeredUnscrambled = endsInAnswer(unscrambled);
        if (answeredAsWritten != answeredUnscrambled) {
            ++(answeredAsWritten ? votes.readable : votes.stored);
            votes.answered += answeredAsWritten;
            return;
        }
        // A line votes for the order in which it reads as text, and clearly better than in the
        // other: a line of no text at all (letters in a pattern) says nothing.
        const int asWritten = textScore(line, classes);
        const int asUnscrambled = textScore(unscrambled, classes);
        if (asWritten > 0 && asWritten - asUnscrambled >= 2)
            ++votes.readable;
        else if (asUnscrambled > 0 && asUnscrambled - asWritten >= 2)
            ++votes.stored;
    });
    return votes;
}

// Whether a readable text's lines are a table's rows: most hold the delimiter of its first line,
// and a comma or a semicolon is not followed by a space, as it is in prose.
bool hasRows(std::string_view text)
{
    const std::size_t firstEnd = text.find_first_of("\r\n");
    const std::string_view first = text.substr(0, firstEnd);
    const std::size_t at = first.find_first_of("\t;,");
    if (at == std::string_view::npos)
        return false;
    const char delimiter = first[at];
    int lines = 0;
    int rows = 0;
    int delimiters = 0;
    int beforeSpace = 0;
    splitLines(text, [&](std::size_t offset, std::size_t length) {
        const std::string_view line = text.substr(offset, length);
        if (blank(line))
            return;
        ++lines;
        rows += line.find(delimiter) != std::string_view::npos;
        for (std::size_t i = line.find(delimiter); i != std::string_view::npos;
             i = line.find(delimiter, i + 1)) {
            ++delimiters;
            beforeSpace += i + 1 < line.size() && line[i + 1] == ' ';
        }
    });
    return 5 * rows >= 4 * lines && (delimiter == '\t' || 2 * beforeSpace < delimiters);
}

// The prefix every history's first line starts with, whatever its format's number.
std::string_view historyPrefix()
{
    const std::string_view header = historyFileHeader();
    return header.substr(0, header.rfind(' ') + 1);
}

// The kernel's own file systems, whose files read as text and are never bases.
bool kernelFileSystem(int fd)
{
    struct statfs system = {};
    if (::fstatfs(fd, &system) != 0)
        return false;
    constexpr std::array<std::int64_t, 9> kernelSystems{
        PROC_SUPER_MAGIC,   SYSFS_MAGIC,         DEBUGFS_MAGIC, SECURITYFS_MAGIC, TRACEFS_MAGIC,
        CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC, BPF_FS_MAGIC,  EFIVARFS_MAGIC};
    for (const std::int64_t magic : kernelSystems) {
        if (std::int64_t(system.f_type) == magic)
            return true;
    }
    return false;
}

} // namespace

bool isReadableText(FileKind kind)
{
    return kind == FileKind::SavedQuiz || kind == FileKind::DatabaseText || kind == FileKind::Csv ||
           kind == FileKind::ReadableText;
}

FileLook lookOfBytes(std::string_view bytes, bool whole)
{
    // A header cut short by the sample is a header still.
    if (bytes.starts_with(historyPrefix()))
        return {FileKind::History};
    if (bytes.starts_with("%PDF-"))
        return {FileKind::Pdf};
    if (!whole) {
        const std::size_t lastBreak = bytes.find_last_of("\r\n");
        bytes =
            lastBreak == std::string_view::npos ? std::string_view() : bytes.substr(0, lastBreak);
    }

    // A byte order mark says text, where what follows it reads in its encoding: the program
    // writes none, though a stored line may start with the same bytes ("яю", "п»ї" in
    // Windows-1251). Text in UTF-16 holds NUL bytes, which a base never does: the loader
    // refuses them.
    const bool hasNul = bytes.find('\0') != std::string_view::npos;
    const bool marked =
        (bytes.starts_with("\xEF\xBB\xBF") && Utf8::isValid(bytes)) ||
        ((bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) && hasNul);
    if (!marked && hasNul)
        return {FileKind::Unrecognised};

    std::size_t cyrillic = 0;
    bool utf8 = !marked;
    for (std::size_t i = 0; utf8 && i < bytes.size();) {
        const auto sequence = Utf8::decodeAt(bytes, i);
        if (!sequence) {
            utf8 = false;
            break;
        }
        cyrillic += sequence->character >= 0x400 && sequence->character <= 0x4FF;
        i += sequence->length;
    }
    // A base in Windows-1251 is valid UTF-8 only by chance, when it holds one or two letters
    // beyond ASCII at most.
    const bool surelyText = marked || (utf8 && cyrillic >= 2);

    SourceText text;
    Votes votes;
    if (surelyText) {
        text = decodeSource(bytes, SourceEncoding::Auto);
        votes = votesOf(text.text);
    } else {
        votes = votesOf(bytes);
        if (votes.stored > votes.readable)
            return {FileKind::StoredBase};
        if (votes.lines == 0)
            return {FileKind::Nothing};
        text = decodeSource(bytes, SourceEncoding::Auto);
    }

    const SourceFormat format = sniffFormat(text.text);
    const bool quiz = (votes.numbered >= 2 && 2 * votes.numbered >= votes.lines) ||
                      (votes.marked >= 2 && 2 * votes.marked >= votes.lines);
    const bool answered = 2 * votes.answered > votes.lines;
    const bool readable = surelyText || quiz || answered || format == SourceFormat::Chgk ||
                          (votes.readable >= 2 && 4 * votes.readable >= votes.lines);
    if (!readable)
        return {votes.lines == 0 ? FileKind::Nothing : FileKind::Unrecognised};

    FileKind kind = FileKind::ReadableText;
    if (quiz || (answered && text.encoding == SourceEncoding::Cp1251))
        kind = FileKind::SavedQuiz;
    else if (format == SourceFormat::Chgk)
        kind = FileKind::DatabaseText;
    else if (format == SourceFormat::Csv && hasRows(text.text))
        kind = FileKind::Csv;
    return {kind, text.encoding};
}

FileLook lookOfFile(const std::string &path)
{
    // Not waiting: a FIFO named as the base must not hold the window before it says so.
    const int opened = openNoWait(path, O_RDONLY);
    if (opened < 0)
        return {errno == ENOENT ? FileKind::Nothing : FileKind::Unrecognised};
    const FileDescriptor fd(opened);
    struct stat status = {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return {FileKind::Unrecognised};
    if (kernelFileSystem(fd.get()))
        return {FileKind::SystemFile};
    std::string bytes(LookSample + 1, '\0');
    try {
        const std::size_t got = readAt(fd.get(), bytes.data(), bytes.size(), 0);
        return lookOfBytes(std::string_view(bytes).substr(0, std::min(got, LookSample)),
                           got <= LookSample);
    } catch (const EReadError &) {
        return {FileKind::Unrecognised};
    }
}

std::string kindInWords(const FileLook &look, Language language)
{
    const bool russian = language == Language::Russian;
    std::string words;
    switch (look.kind) {
    case FileKind::Nothing:
        words = russian ? "пустой файл" : "an empty file";
        break;
    case FileKind::StoredBase:
        words = russian ? "база вопросов" : "a question base";
        break;
    case FileKind::Unrecognised:
        words = russian ? "файл неизвестного вида" : "a file of unknown kind";
        break;
    case FileKind::History:
        words = russian ? "история базы вопросов" : "a base's history";
        break;
    case FileKind::Pdf:
        words = "PDF";
        break;
    case FileKind::SavedQuiz:
        words = russian ? "сохранённая викторина" : "a saved quiz";
        break;
    case FileKind::DatabaseText:
        words =
            russian ? "текст из базы вопросов «Что? Где? Когда?»" : "the question database's text";
        break;
    case FileKind::Csv:
        words = russian ? "таблица CSV" : "a CSV table";
        break;
    case FileKind::ReadableText:
        words = russian ? "обычный текст" : "readable text";
        break;
    case FileKind::SystemFile:
        words = russian ? "системный файл" : "a system file";
        break;
    }
    if (isReadableText(look.kind) && look.encoding != SourceEncoding::Auto)
        words += std::string(" (") + sourceEncodingName(look.encoding) + ")";
    return words;
}
