// SPDX-License-Identifier: GPL-3.0-or-later
// A source file's bytes as text: questions come from files written anywhere, in the encodings
// quiz editors and spreadsheets save in, and all of them are read into UTF-8 before any format
// looks at them.
#pragma once

#include <string>
#include <string_view>

enum class SourceEncoding { Auto, Utf8, Cp1251, Koi8r, Utf16, Utf16Le, Utf16Be };

// "UTF-8", "Windows-1251", "KOI8-R", "UTF-16LE", "UTF-16BE" (and "auto", "UTF-16").
const char *sourceEncodingName(SourceEncoding encoding);

struct SourceText
{
    std::string text;        // UTF-8; what cannot be decoded is U+FFFD
    SourceEncoding encoding; // the one read, never Auto or Utf16
};

// Reads `bytes` in `wanted`. Auto takes a byte order mark first (UTF-8, UTF-16 LE or BE), then
// UTF-8 where the bytes are valid UTF-8, and otherwise tells Windows-1251 from KOI8-R by the
// detection library's judgement of the letters. A byte order mark of the encoding read is
// dropped.
SourceText decodeSource(std::string_view bytes, SourceEncoding wanted);
