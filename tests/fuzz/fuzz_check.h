// SPDX-License-Identifier: GPL-3.0-or-later
// How the fuzzers report a disagreement: both sides printed with every byte readable, then an
// abort, which libFuzzer takes as a crash and keeps the input for. The message is put together
// only on a failure: building it for every check would cost most of the run.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace fuzzcheck {

// CR, LF, NUL and the bytes above 127 are what the rules are about, so none of them may hide.
inline std::string shown(std::string_view bytes)
{
    static constexpr std::size_t shownAtMost = 400;
    std::string out = "\"";
    for (std::size_t i = 0; i < bytes.size() && i < shownAtMost; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c >= 0x20 && c < 0x7f)
            out += char(c);
        else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    out += "\"";
    if (bytes.size() > shownAtMost)
        out += " ... (" + std::to_string(bytes.size()) + " bytes)";
    return out;
}

// `context` says what led there, such as the commands run so far; `index` which line, if any.
struct Where
{
    std::string_view what;
    std::optional<long long> index = {};
    std::string_view context = {};
};

[[noreturn]] inline void fail(const Where &where, const std::string &expected, const std::string &got)
{
    if (!where.context.empty())
        std::fprintf(stderr, "\nAFTER: %.*s", int(where.context.size()), where.context.data());
    std::fprintf(stderr, "\nMISMATCH: %.*s", int(where.what.size()), where.what.data());
    if (where.index)
        std::fprintf(stderr, " [%lld]", *where.index);
    std::fprintf(stderr, "\n  expected: %s\n  got:      %s\n", expected.c_str(), got.c_str());
    std::abort();
}

inline void same(const Where &where, std::string_view expected, std::string_view got)
{
    if (expected != got)
        fail(where, shown(expected), shown(got));
}

inline void same(const Where &where, long long expected, long long got)
{
    if (expected != got)
        fail(where, std::to_string(expected), std::to_string(got));
}

inline void holds(const Where &where, bool condition)
{
    if (!condition)
        fail(where, "true", "false");
}

} // namespace fuzzcheck
