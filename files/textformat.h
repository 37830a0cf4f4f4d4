// The text file format shared by the base file and the quiz file: single-byte characters taken
// as they are, CR LF, lone CR and lone LF each ending a line, the text ending at a NUL byte,
// and an empty piece after a final line break not counted as a line.
#pragma once

#include "panes/linelist.h"

#include <cstring>
#include <string>
#include <string_view>

// Calls onLine(offset, length) for each line of the text, in order; returns whether the text
// ends with a line break. Each byte is looked at once by memchr, so splitting a large base
// costs little more than reading it.
template <typename OnLine>
bool splitLines(std::string_view bytes, OnLine &&onLine)
{
    bytes = bytes.substr(0, bytes.find('\0'));
    const std::size_t n = bytes.size();
    constexpr std::size_t none = std::string_view::npos;
    auto find = [&](char c, std::size_t from) {
        const void *hit = std::memchr(bytes.data() + from, c, n - from);
        return hit ? std::size_t(static_cast<const char *>(hit) - bytes.data()) : none;
    };
    std::size_t start = 0;
    std::size_t nextCr = find('\r', 0);
    std::size_t nextLf = find('\n', 0);
    while (start < n) {
        if (nextCr < start)
            nextCr = find('\r', start);
        if (nextLf < start)
            nextLf = find('\n', start);
        const std::size_t lineBreak = nextCr < nextLf ? nextCr : nextLf;
        if (lineBreak == none) {
            onLine(start, n - start);
            return false;
        }
        onLine(start, lineBreak - start);
        const bool crLf = bytes[lineBreak] == '\r' && lineBreak + 1 < n && bytes[lineBreak + 1] == '\n';
        start = lineBreak + (crLf ? 2 : 1);
    }
    return n > 0;
}

PaneText parseText(std::string_view bytes);
std::string formatText(const PaneText &text);
