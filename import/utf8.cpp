/*
 * Reads and writes UTF-8 one character at a time: decodeAt accepts only the shortest well-formed
 * form of a scalar value, isValid walks a whole string with it and fails on the first bad
 * sequence, and append writes a character back in the shortest form.
 */
#include "import/utf8.h"

namespace Utf8 {

std::optional<Sequence> decodeAt(std::string_view bytes, std::size_t offset)
{
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // `offset` must lie inside `bytes`, since byteAt does not check it.
    const unsigned char lead = byteAt(offset);
    if (lead < 0x80)
        return Sequence{lead, 1};
    std::size_t length;
    char32_t character;
    char32_t smallest;
    // Leads 0xC0 and 0xC1 can only begin overlong two-byte forms, so they are refused here along
    // with continuation bytes and leads past 0xF4.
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
    // A sequence cut off by the end of `bytes` is refused.
    if (bytes.size() - offset < length)
        return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byteAt(offset + i);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        character = (character << 6) | (next & 0x3F);
    }
    // For example, E0 80 80 decodes to 0, below 0x800, so it is refused as overlong. ED A0 80
    // decodes to U+D800, a surrogate.
    if (character < smallest || character > 0x10FFFF ||
        (character >= 0xD800 && character <= 0xDFFF))
        return std::nullopt;
    return Sequence{character, length};
}

bool isValid(std::string_view bytes)
{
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

// Example: U+0416 gives 0xC0 | (0x416 >> 6) = D0, then 0x80 | 0x16 = 96.
void append(std::string &bytes, char32_t character)
{
    const auto put = [&](char32_t bits) { bytes += static_cast<char>(bits); };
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
