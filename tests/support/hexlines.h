// SPDX-License-Identifier: GPL-3.0-or-later
// Lines of any bytes on a text channel between processes: each in hex, "-" for an empty one.
#pragma once

#include <string>

inline std::string hexLine(const std::string &line)
{
    if (line.empty())
        return "-";
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char c : line) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

inline std::string lineFromHex(const std::string &text)
{
    std::string bytes;
    if (text == "-")
        return bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes += char(std::stoi(text.substr(i, 2), nullptr, 16));
    return bytes;
}
