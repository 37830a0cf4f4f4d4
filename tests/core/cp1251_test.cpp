// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/cp1251.h"

#include <gtest/gtest.h>
#include <iconv.h>

namespace {

// The C library's own table, for every byte it defines.
std::u16string systemDecode(unsigned char byte)
{
    // The converter turns one CP1251 byte into UTF-16LE code units, giving a second table,
    // independent of Cp1251, to compare against.
    iconv_t converter = iconv_open("UTF-16LE", "CP1251");
    char in[1] = {char(byte)};
    char16_t out[4] = {};
    char *inPointer = in;
    char *outPointer = reinterpret_cast<char *>(out);
    std::size_t inLeft = 1;
    // Room for four UTF-16 units (8 bytes), though a defined CP1251 byte yields one; iconv lowers
    // outLeft by each byte it writes.
    std::size_t outLeft = sizeof out;
    const std::size_t result = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
    iconv_close(converter);
    if (result == std::size_t(-1))
        return {};
    // Written bytes over two gives the unit count: one character leaves outLeft at 6, so (8 - 6) /
    // 2 = 1.
    return std::u16string(out, (sizeof out - outLeft) / sizeof(char16_t));
}

TEST(Cp1251, AgreesWithTheSystemTableForEveryDefinedByte)
{
    // Byte 0 is left out, starting at 1.
    for (int byte = 1; byte < 256; ++byte) {
        if (byte == 0x98)
            continue; // undefined in the code page
        const std::u16string expected = systemDecode(static_cast<unsigned char>(byte));
        // ASSERT ends the test on a size mismatch, so expected[0] is never read from an empty
        // string.
        ASSERT_EQ(expected.size(), 1u) << "byte " << byte;
        EXPECT_EQ(Cp1251::toUnicode(static_cast<unsigned char>(byte)), expected[0]) << "byte " << byte;
    }
}

TEST(Cp1251, EveryByteMapsToOneCharacterAndBack)
{
    std::string bytes;
    for (int byte = 1; byte < 256; ++byte)
        bytes += char(byte);
    const std::u16string text = Cp1251::decode(bytes);
    ASSERT_EQ(text.size(), bytes.size());
    // The undefined byte 0x98 still decodes, to U+0098, which is why every byte survives the round
    // trip checked next.
    EXPECT_EQ(Cp1251::toUnicode(0x98), u'\u0098');
    EXPECT_EQ(Cp1251::encode(text), bytes);
}

TEST(Cp1251, CharactersWithoutAFormBecomeQuestionMarks)
{
    struct Row
    {
        std::u16string text;
        std::string bytes;
    };
    // The split literal "\xB9" "5" keeps the digit from being read as part of the hex escape;
    // characters outside the code page each become one '?'.
    const Row rows[] = {
        {u"Ёж ёж №5 «а» — б", "\xA8\xE6 \xB8\xE6 \xB9" "5 \xAB\xE0\xBB \x97 \xE1"},
        {u"Ω", "?"},
        {u"a\u4E2Db", "a?b"},
        {u"x\U0001F600y", "x?y"}, // a surrogate pair is one character
        {std::u16string{char16_t(0xD800), u'z'}, "?z"}, // a lone surrogate as well
    };
    for (const Row &row : rows)
        EXPECT_EQ(Cp1251::encode(row.text), row.bytes);
}

} // namespace
