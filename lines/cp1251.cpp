// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/cp1251.h"

#include <array>

namespace Cp1251 {
namespace {

// 0x80 to 0xBF; 0xC0 to 0xFF are U+0410 to U+044F and the lower half is ASCII.
constexpr std::array<char16_t, 64> upperHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // 0xB8
};

// Zero in the table marks a character that no byte maps to. This works because NUL never enters
// the table: the loop below starts at byte 1, and fromUnicode answers character 0 before it looks
// anything up.
constexpr char16_t noByte = 0;

// Indexed by character; noByte where the code page has none (NUL maps to itself apart).
const std::array<unsigned char, 0x10000> &byteOfCharacter()
{
    // The table is built once, on the first call, as a function-local static. Each byte from 1 to
    // 255 writes itself at the place of its character, and every other place keeps zero (noByte).
    static const auto table = [] {
        std::array<unsigned char, 0x10000> bytes{};
        for (int byte = 1; byte < 0x100; ++byte)
            bytes[toUnicode(static_cast<unsigned char>(byte))] = static_cast<unsigned char>(byte);
        return bytes;
    }();
    return table;
}

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

} // namespace

// Bytes 0xC0 to 0xFF are computed, not looked up. For example, 0xC0 gives 0x0410 and 0xFF gives
// 0x0410 + 0x3F = 0x044F. Bytes 0x80 to 0xBF come from upperHalf at byte - 0x80.
char16_t toUnicode(unsigned char byte)
{
    if (byte < 0x80)
        return byte;
    if (byte >= 0xC0)
        return char16_t(0x0410 + (byte - 0xC0));
    return upperHalf[byte - 0x80];
}

std::optional<unsigned char> fromUnicode(char32_t character)
{
    if (character == 0)
        return 0;
    // A character at or above 0x10000 is turned away here, because the table only has 0x10000
    // places to index.
    if (character >= 0x10000)
        return std::nullopt;
    const unsigned char byte = byteOfCharacter()[character];
    if (byte == noByte)
        return std::nullopt;
    return byte;
}

// This writes exactly bytes.size() characters, so the caller's buffer must hold that many.
void decode(std::string_view bytes, char16_t *characters)
{
    for (const char byte : bytes)
        *characters++ = toUnicode(static_cast<unsigned char>(byte));
}

std::u16string decode(std::string_view bytes)
{
    std::u16string text(bytes.size(), u'\0');
    decode(bytes, text.data());
    return text;
}

std::string encode(std::u16string_view text)
{
    const auto &byteOf = byteOfCharacter();
    // The output is sized to the input. Each UTF-16 unit gives at most one byte, and a surrogate
    // pair gives one byte for two units, so the length never passes text.size(); the resize trims
    // the rest. For example, "A" followed by one pair is three units and gives "A?", two bytes.
    std::string bytes(text.size(), '\0');
    std::size_t length = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x80) {
            bytes[length++] = char(c);
        } else if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            bytes[length++] = '?';
            ++i;
        } else {
            const unsigned char byte = byteOf[c];
            bytes[length++] = byte == noByte ? '?' : char(byte);
        }
    }
    bytes.resize(length);
    return bytes;
}

} // namespace Cp1251
