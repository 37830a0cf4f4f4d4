// SPDX-License-Identifier: GPL-3.0-or-later
// Windows-1251, the code page of the base and quiz files. Every byte but NUL maps to one
// character and back: the code page leaves 0x98 undefined, and it is kept as U+0098 so that no
// byte of a file is ever lost on its way through the quiz pane.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Cp1251 {

char16_t toUnicode(unsigned char byte);
// The byte for a character, if the code page has one.
std::optional<unsigned char> fromUnicode(char32_t character);

std::u16string decode(std::string_view bytes);
// The same into a buffer of bytes.size() characters, such as a QString's.
void decode(std::string_view bytes, char16_t *characters);
// A character without a Windows-1251 form becomes "?", as the code page's own conversion does;
// a surrogate pair is one character and so one "?".
std::string encode(std::u16string_view text);

} // namespace Cp1251
