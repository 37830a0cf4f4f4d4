// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/utf8.h"

namespace Utf8 {

bool isValid(std::string_view bytes)
{
    // Steps by the length decodeAt reports; any position it cannot decode makes the whole text
    // invalid, and an empty text is valid.
    for (std::size_t i = 0; i < bytes.size();) {
        const auto sequence = decodeAt(bytes, i);
        if (!sequence)
            return false;
        i += sequence->length;
    }
    return true;
}

bool isAscii(std::string_view bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

void append(std::string &bytes, char32_t character)
{
    const auto put = [&](char32_t bits) { bytes += static_cast<char>(bits); };
    // Byte count by range: 0x416 is below 0x800, so it becomes two bytes, 0xC0 | (0x416 >> 6) =
    // 0xD0 and 0x80 | 0x16 = 0x96.
    if (character < 0x80) {
        put(character);
    } else if (character < 0x800) {
        put(0xC0 | (character >> 6));
        put(0x80 | (character & 0x3F));
    } else if (character < 0x10000) {
        put(0xE0 | (character >> 12));
        put(0x80 | ((character >> 6) & 0x3F));
        put(0x80 | (character & 0x3F));
    } else {
        put(0xF0 | (character >> 18));
        put(0x80 | ((character >> 12) & 0x3F));
        put(0x80 | ((character >> 6) & 0x3F));
        put(0x80 | (character & 0x3F));
    }
}

} // namespace Utf8
