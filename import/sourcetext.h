// SPDX-License-Identifier: GPL-3.0-or-later
// A source file's bytes as text: questions come from files written anywhere, in the encodings
// quiz editors and spreadsheets save in, and all of them are read into UTF-8 before any format
// looks at them.
#pragma once

#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

enum class SourceEncoding { Auto, Utf8, Cp1251, Koi8r, Utf16, Utf16Le, Utf16Be };

// "UTF-8", "Windows-1251", "KOI8-R", "UTF-16LE", "UTF-16BE" (and "auto", "UTF-16").
const char *sourceEncodingName(SourceEncoding encoding);

// A line of a source read as UTF-8 that holds bytes that are not UTF-8.
struct NotUtf8Line
{
    int line;           // from 1, as the formats count them
    unsigned char byte; // the first such byte on it
};

struct SourceText
{
    std::string text;                 // UTF-8; what cannot be decoded is U+FFFD
    SourceEncoding encoding;          // the one read, never Auto or Utf16
    std::vector<NotUtf8Line> notUtf8; // in order; only where read as UTF-8
};

// Reads `bytes` in `wanted`. Auto takes a byte order mark first (UTF-8, UTF-16 LE or BE), then
// UTF-8 where most of the characters beyond ASCII are well-formed UTF-8 (a file saved in UTF-8
// with a stray byte is still UTF-8, and that byte a problem of its line), and otherwise tells
// Windows-1251 from KOI8-R by the detection library's judgement of the letters. A byte order mark
// of the encoding read is dropped. Gives up where `stop` is asked for (Stopped).
SourceText decodeSource(std::string_view bytes, SourceEncoding wanted,
                        const std::stop_token &stop = {});

// The encoding decodeSource reads `bytes` in, by the same judgement: never Auto or Utf16.
SourceEncoding sourceEncodingOf(std::string_view bytes, SourceEncoding wanted,
                                const std::stop_token &stop = {});

// Appends the UTF-8 form of `bytes` in Windows-1251 or KOI8-R to `text`. A character of these
// is one byte, so a source in them can be decoded a piece at a time, cut anywhere.
void appendSingleBytes(std::string &text, std::string_view bytes, SourceEncoding encoding);
