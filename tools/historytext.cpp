// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/historytext.h"

#include "lines/utf8.h"
#include "lines/cp1251.h"
#include "quiz/foldtext.h"

#include <cstdio>

// Takes the readable form of the stored line, which is one byte per character in Windows-1251, and
// turns each byte into its Unicode character appended as UTF-8. The reserve of twice the size fits
// Cyrillic letters, which take two UTF-8 bytes each; characters that need three bytes still make
// the string grow.
std::string readableUtf8(std::string_view stored)
{
    const std::string readable = readableForm(stored);
    std::string text;
    text.reserve(readable.size() * 2);
    for (const char byte : readable)
        Utf8::append(text, Cp1251::toUnicode(static_cast<unsigned char>(byte)));
    return text;
}

// Copies every sequence that Utf8::decodeAt accepts unchanged. Each byte it rejects becomes one
// U+FFFD, and the walk goes on from the next byte. So a name holding one 0xFF byte between "ab"
// and "c" comes out as "ab", U+FFFD, "c". The result is always valid UTF-8 for jsonString.
std::string validUtf8(std::string_view bytes)
{
    std::string text;
    for (std::size_t i = 0; i < bytes.size();) {
        if (const auto sequence = Utf8::decodeAt(bytes, i)) {
            text.append(bytes.substr(i, sequence->length));
            i += sequence->length;
        } else {
            Utf8::append(text, U'\uFFFD');
            ++i;
        }
    }
    return text;
}

// Escapes only the quote, the backslash and bytes below 0x20; every other byte, 0x80 and above
// among them, passes through as it is. The result is valid JSON only when the input is already
// UTF-8, which is why every caller passes validUtf8 or readableUtf8 output.
std::string jsonString(std::string_view utf8)
{
    std::string text = "\"";
    for (const char c : utf8) {
        if (c == '"' || c == '\\') {
            text += '\\';
            text += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
            text += escape;
        } else {
            text += c;
        }
    }
    return text + "\"";
}

namespace {

// Any kind other than Draw or Return is told as "imported". The noun agrees with the count: 1
// gives "drew 1 question", 3 gives "returned 3 questions", 0 gives "imported 0 questions".
std::string whatWasDone(const HistoryEvent &event)
{
    const char *verb = event.kind == HistoryKind::Draw     ? "drew"
                       : event.kind == HistoryKind::Return ? "returned"
                                                           : "imported";
    const std::size_t count = event.questions.size();
    return std::string(verb) + " " + std::to_string(count) +
           (count == 1 ? " question" : " questions");
}

} // namespace

std::string historyAsText(const std::vector<HistoryEvent> &events)
{
    std::string text;
    for (const HistoryEvent &event : events) {
        // The newline put before every block but the first, after the previous block's own final
        // newline, is what leaves one blank line between blocks.
        if (!text.empty())
            text += '\n';
        text += validUtf8(event.time) + "  " + validUtf8(event.user) + "@" + validUtf8(event.host) +
                "  " + whatWasDone(event) + "\n";
        for (const Line &question : event.questions)
            text += "    " + readableUtf8(question) + "\n";
    }
    return text;
}

std::string historyAsJson(const std::vector<HistoryEvent> &events)
{
    // An empty history is written as "[]" on one line rather than as an opening and a closing
    // bracket on two lines.
    if (events.empty())
        return "[]\n";
    std::string text = "[\n";
    for (std::size_t i = 0; i < events.size(); ++i) {
        const HistoryEvent &event = events[i];
        text += "  {\n    \"time\": " + jsonString(validUtf8(event.time)) +
                ",\n    \"user\": " + jsonString(validUtf8(event.user)) +
                ",\n    \"host\": " + jsonString(validUtf8(event.host)) +
                ",\n    \"kind\": " + jsonString(historyKindName(event.kind)) +
                ",\n    \"id\": " + jsonString(validUtf8(event.id)) +
                (event.returns.empty()
                     ? std::string()
                     : ",\n    \"returns\": " + jsonString(validUtf8(event.returns))) +
                ",\n    \"questions\": [";
        for (std::size_t q = 0; q < event.questions.size(); ++q)
            text +=
                (q == 0 ? "\n      " : ",\n      ") + jsonString(readableUtf8(event.questions[q]));
        // An event without questions closes its array right after the opening bracket, as "[]";
        // otherwise the closing bracket goes on its own line.
        text += event.questions.empty() ? "]\n  }" : "\n    ]\n  }";
        // Every object but the last is followed by a comma, as JSON requires.
        text += i + 1 < events.size() ? ",\n" : "\n";
    }
    return text + "]\n";
}
