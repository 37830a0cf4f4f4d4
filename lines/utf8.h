// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-8, the encoding quiz hosts write their questions in and read decoded bases in: the one
// strict decoder of the program, for the import, quizbase and the judging of what a file is.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Utf8 {

struct Sequence
{
    char32_t character;
    std::size_t length; // in bytes
};

// The character whose encoding starts at `offset`, if a well-formed one does: overlong forms,
// surrogates and values past U+10FFFF are refused, as they would turn into characters the
// writer never meant.
// Inline: a large source is decoded a character at a time.
inline std::optional<Sequence> decodeAt(std::string_view bytes, std::size_t offset)
{
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byteAt(offset);
    if (lead < 0x80)
        return Sequence{lead, 1};
    std::size_t length;
    char32_t character;
    char32_t smallest;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        character = lead & 0x1F;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        character = lead & 0x0F;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        character = lead & 0x07;
        smallest = 0x10000;
    } else {
        return std::nullopt;
    }
    if (bytes.size() - offset < length)
        return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byteAt(offset + i);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        character = (character << 6) | (next & 0x3F);
    }
    if (character < smallest || character > 0x10FFFF ||
        (character >= 0xD800 && character <= 0xDFFF))
        return std::nullopt;
    return Sequence{character, length};
}

bool isValid(std::string_view bytes);
bool isAscii(std::string_view bytes);

void append(std::string &bytes, char32_t character);

} // namespace Utf8
