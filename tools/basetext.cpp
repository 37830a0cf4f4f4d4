// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/basetext.h"

#include "likeness/likenessindex.h"
#include "lines/utf8.h"
#include "lines/cp1251.h"
#include "lines/textlines.h"
#include "quiz/foldtext.h"
#include "quiz/sorting.h"

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>

namespace {

// The lines as the program itself splits them. The program ends the text at a NUL byte and
// refuses a base holding one, so the tool reports where the NUL stands instead of silently
// dropping everything after it.
struct TextLines
{
    // Views into the caller's bytes: the input must outlive them.
    std::vector<std::string_view> lines;
    // The line the NUL byte is on (from 1) and the bytes before it on that line.
    std::optional<std::pair<int, std::string_view>> nul;
};

// Only the bytes before the first NUL are split into lines. The NUL starts a new line when the
// text before it ended with a break or is empty. Otherwise it stands on the last line, after that
// line's bytes. Example: two lines before the NUL and no break after the second gives nul = {2,
// second line}.
TextLines splitText(std::string_view bytes)
{
    TextLines text;
    const std::size_t nulAt = bytes.find('\0');
    const std::string_view beforeNul = bytes.substr(0, nulAt);
    const bool finalBreak = splitLines(beforeNul, [&](std::size_t offset, std::size_t length) {
        text.lines.push_back(beforeNul.substr(offset, length));
    });
    if (nulAt != std::string_view::npos) {
        if (finalBreak || text.lines.empty())
            text.nul = {int(text.lines.size()) + 1, std::string_view()};
        else
            text.nul = {int(text.lines.size()), text.lines.back()};
    }
    return text;
}

// A byte that is not valid UTF-8 counts as one character. This matches the way lineToCp1251 steps
// its columns, so the NUL's column agrees with the other errors.
int utf8Length(std::string_view bytes)
{
    int characters = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto sequence = Utf8::decodeAt(bytes, i);
        i += sequence ? sequence->length : 1;
        ++characters;
    }
    return characters;
}

std::string codePointName(char32_t character)
{
    char name[16];
    // %04X pads to at least four hex digits: 0xE9 gives "U+00E9" and 0x1F600 gives "U+1F600".
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(character));
    return name;
}

InputError nulError(const std::pair<int, std::string_view> &nul, SourceEncoding encoding)
{
    // Columns count characters: decoded UTF-8 characters for a UTF-8 source, and single bytes for
    // Windows-1251.
    const int before =
        encoding == SourceEncoding::Utf8 ? utf8Length(nul.second) : int(nul.second.size());
    return {nul.first, before + 1,
            "NUL byte: the program ends the text there and refuses such a base"};
}

// One readable line as Windows-1251 bytes, or the errors that keep it from being one.
std::string lineToCp1251(std::string_view line, SourceEncoding from, int lineNumber,
                         std::vector<InputError> &errors)
{
    // In Windows-1251 every byte is a character, so the line passes byte for byte with no errors.
    if (from == SourceEncoding::Cp1251)
        return std::string(line);
    std::string bytes;
    bytes.reserve(line.size());
    int column = 1;
    // The column grows once per character or per invalid byte, never per byte of a valid sequence.
    for (std::size_t i = 0; i < line.size(); ++column) {
        const auto sequence = Utf8::decodeAt(line, i);
        if (!sequence) {
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(line[i]));
            errors.push_back(
                {lineNumber, column,
                 std::string("not valid UTF-8 (byte ") + byte + "); try --from cp1251"});
            // Stepping one byte past the fault lets the rest of the line be checked, so one run
            // reports every fault.
            ++i;
            continue;
        }
        const auto byte = Cp1251::fromUnicode(sequence->character);
        if (byte)
            bytes += static_cast<char>(*byte);
        else
            errors.push_back({lineNumber, column,
                              codePointName(sequence->character) + " \"" +
                                  std::string(line.substr(i, sequence->length)) +
                                  "\" has no Windows-1251 form"});
        // A character with no Windows-1251 form is left out, but the line goes on being checked;
        // the output is not to be used once there are errors.
        i += sequence->length;
    }
    return bytes;
}

// Trims only spaces and tabs; a text made of nothing else gives an empty view.
std::string_view trimSpaces(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

std::string utf8FromCp1251(std::string_view bytes)
{
    std::string text;
    // Each byte becomes one code point. Reserving twice the size covers Cyrillic letters, which
    // take two UTF-8 bytes each.
    text.reserve(bytes.size() * 2);
    for (const char byte : bytes)
        Utf8::append(text, Cp1251::toUnicode(static_cast<unsigned char>(byte)));
    return text;
}

SourceEncoding detectEncoding(std::string_view bytes)
{
    return !Utf8::isAscii(bytes) && Utf8::isValid(bytes) ? SourceEncoding::Utf8
                                                         : SourceEncoding::Cp1251;
}

Conversion encodeBase(std::string_view readable, SourceEncoding from)
{
    // Editors on Windows put a byte order mark before UTF-8 text; it is no part of the first
    // question, and Windows-1251 has no form for it.
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    // Stripped only for UTF-8 input: in Windows-1251 those three bytes are ordinary characters.
    if (from == SourceEncoding::Utf8 && readable.starts_with(byteOrderMark))
        readable.remove_prefix(byteOrderMark.size());

    Conversion result;
    const TextLines text = splitText(readable);
    // Two extra bytes per line leave room for the CR LF after each one.
    result.output.reserve(readable.size() + 2 * text.lines.size());
    for (std::size_t i = 0; i < text.lines.size(); ++i) {
        const std::string bytes = lineToCp1251(text.lines[i], from, int(i) + 1, result.errors);
        // Every line, the last one too, gets CR LF, so the output ends with a break even when the
        // input did not.
        result.output += storedForm(bytes);
        result.output += "\r\n";
    }
    if (text.nul)
        result.errors.push_back(nulError(*text.nul, from));
    return result;
}

Conversion decodeBase(std::string_view stored, SourceEncoding to)
{
    Conversion result;
    const TextLines text = splitText(stored);
    result.output.reserve(stored.size() * (to == SourceEncoding::Utf8 ? 2 : 1));
    for (const std::string_view line : text.lines) {
        const std::string readable = readableForm(line);
        if (to == SourceEncoding::Utf8) {
            result.output += utf8FromCp1251(readable);
            result.output += '\n';
        } else {
            result.output += readable;
            result.output += "\r\n";
        }
    }
    if (text.nul)
        result.errors.push_back(nulError(*text.nul, SourceEncoding::Cp1251));
    return result;
}

CheckReport checkBase(std::string_view stored, CheckScope scope)
{
    CheckReport report;
    const TextLines text = splitText(stored);
    std::map<std::string, int, std::less<>> firstLineOfQuestion;
    // The alike ones among the questions not reported as duplicates, joined into groups.
    LikenessIndex index;
    FoldedQuestion folded;
    std::vector<LikenessIndex::Id> twins;
    std::vector<std::size_t> lineOf;     // of each question in the index
    std::vector<LikenessIndex::Id> root; // of each one's group
    // Union-find with path halving: each step points id at its grandparent. Example: with root =
    // {0, 0, 1}, rootOf(2) sets root[2] to 0 and returns 0.
    const auto rootOf = [&](LikenessIndex::Id id) {
        while (root[id] != id)
            id = root[id] = root[root[id]];
        return id;
    };
    for (std::size_t i = 0; i < text.lines.size(); ++i) {
        const std::string where = "line " + std::to_string(i + 1) + ": ";
        // A line of spaces is as empty to the quiz as one without characters.
        if (trimSpaces(text.lines[i]).empty()) {
            if (scope.problems)
                report.findings.push_back(where + "empty line");
            continue;
        }
        // Counts every line that is not blank, including those reported below as having no answer,
        // no question or a duplicate.
        ++report.questions;
        const std::string readable = readableForm(text.lines[i]);
        const std::string quoted = "\"" + utf8FromCp1251(readable) + "\"";
        if (AnswerLength(readable) == 0 && scope.problems)
            report.findings.push_back(where + "no answer: " + quoted);
        // The question is what stands before the first '[', trimmed; with no '[' it is the whole
        // line.
        const std::string_view question =
            trimSpaces(std::string_view(readable).substr(0, readable.find('[')));
        if (question.empty()) {
            if (scope.problems)
                report.findings.push_back(where + "no question: " + quoted);
            continue;
        }
        const auto [first, isNew] =
            firstLineOfQuestion.try_emplace(std::string(question), int(i) + 1);
        if (!isNew) {
            if (scope.problems)
                report.findings.push_back(where + "duplicate of the question on line " +
                                          std::to_string(first->second) + ": \"" +
                                          utf8FromCp1251(question) + "\"");
            continue;
        }
        // Only first occurrences of non-empty questions reach the likeness index, so a duplicate
        // is never also reported as similar.
        if (!scope.similar)
            continue;
        folded.foldReadable(readable);
        // The twins are looked up before this question is added to the index.
        index.twinsOf(folded, twins);
        const LikenessIndex::Id id = index.add(folded);
        // root[id] starts as id itself. lineOf and root are indexed by the ids that add returns,
        // which the pushes here take to come in order from 0.
        lineOf.push_back(i);
        root.push_back(id);
        for (const LikenessIndex::Id twin : twins)
            root[rootOf(twin)] = rootOf(id);
    }
    if (text.nul && scope.problems) {
        const InputError error = nulError(*text.nul, SourceEncoding::Cp1251);
        report.findings.push_back("line " + std::to_string(error.line) + ", column " +
                                  std::to_string(error.column) + ": " + error.message);
    }

    // Each group once, by its first line, its lines in order; nearly every question is a group
    // of one.
    std::vector<std::uint32_t> members(root.size(), 0);
    // Groups are sized first, so groups of one are skipped without building a vector for each.
    for (LikenessIndex::Id id = 0; id < root.size(); ++id)
        ++members[rootOf(id)];
    std::unordered_map<LikenessIndex::Id, std::vector<std::size_t>> groups;
    std::vector<LikenessIndex::Id> firstOfGroup;
    // Ids are visited in line order. A group's first member seen is therefore its first line, its
    // lines come out ascending, and firstOfGroup orders the groups by their first lines.
    for (LikenessIndex::Id id = 0; id < root.size(); ++id) {
        if (members[rootOf(id)] < 2)
            continue;
        std::vector<std::size_t> &group = groups[rootOf(id)];
        if (group.empty())
            firstOfGroup.push_back(rootOf(id));
        group.push_back(lineOf[id]);
    }
    for (const LikenessIndex::Id first : firstOfGroup) {
        const std::vector<std::size_t> &group = groups[first];
        std::string numbers;
        std::string texts;
        for (const std::size_t line : group) {
            numbers += (numbers.empty() ? "" : " ~ ") + std::to_string(line + 1);
            texts += (texts.empty() ? "\"" : " ~ \"") +
                     utf8FromCp1251(readableForm(text.lines[line])) + "\"";
        }
        report.findings.push_back("similar: " + numbers + ": " + texts);
    }
    return report;
}
