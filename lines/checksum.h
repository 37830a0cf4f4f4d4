// SPDX-License-Identifier: GPL-3.0-or-later
// The checksum a game file and the history's first format end their records with: FNV-1a over
// the bytes, 64 bits, written as 16 hex digits. It tells a record a killed
// writer or a copy cut short left torn from a whole one; it is no defence against anyone.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

inline std::uint64_t fnv1a64(std::string_view bytes)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : bytes)
        hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

inline std::string hex64(std::uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}
