// UTF-8, the encoding quiz hosts write their questions in and read decoded bases in.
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
std::optional<Sequence> decodeAt(std::string_view bytes, std::size_t offset);

bool isValid(std::string_view bytes);
bool isAscii(std::string_view bytes);

void append(std::string &bytes, char32_t character);

} // namespace Utf8
