// SPDX-License-Identifier: GPL-3.0-or-later
// How a text splits into lines, the one rule of the panes, the files, the import and quizbase:
// CR LF, a lone CR and a lone LF each end a line, and the empty piece after a final line break is
// no line; a pane's text ends at a NUL byte.
#pragma once

#include <bit>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// What a NUL byte is to a text: where a pane's text ends (the pane holds none), or a character
// like any other (a source file's, which its reader reports as a problem of its line).
enum class NulByte { EndsText, IsText };

// Calls onLine(offset, length) for each line of the text, in order; returns whether the text
// ends with a line break. onLine may return a bool, false to stop there (and then the result
// says nothing). A base of a million lines is split while it loads, so the bytes are looked at
// sixteen at a time for the three that matter: CR, LF and NUL.
template <NulByte nul = NulByte::EndsText, typename OnLine>
bool splitLines(std::string_view bytes, OnLine &&onLine)
{
    const char *const data = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t start = 0;
    bool stopped = false;
    const auto line = [&](std::size_t offset, std::size_t length) {
        if constexpr (std::is_same_v<decltype(onLine(offset, length)), bool>)
            stopped = !onLine(offset, length);
        else
            onLine(offset, length);
    };
    // Handles the CR, LF or NUL at position p; returns false at the NUL that ends the text, or
    // where onLine asked to stop.
    const auto atSpecial = [&](std::size_t p) {
        if (p < start)
            return true; // the LF of a CR LF already taken
        if (nul == NulByte::EndsText && data[p] == '\0') {
            if (p > start)
                line(start, p - start);
            return false;
        }
        line(start, p - start);
        start = p + (data[p] == '\r' && p + 1 < n && data[p + 1] == '\n' ? 2 : 1);
        return !stopped;
    };
    const auto isSpecial = [](char c) {
        return c == '\r' || c == '\n' || (nul == NulByte::EndsText && c == '\0');
    };
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf));
        if constexpr (nul == NulByte::EndsText)
            hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, zero));
        for (unsigned mask = unsigned(_mm_movemask_epi8(hits)); mask != 0; mask &= mask - 1) {
            const std::size_t p = i + std::size_t(std::countr_zero(mask));
            if (!atSpecial(p))
                return !stopped && start == p && p > 0;
        }
    }
#endif
    for (; i < n; ++i) {
        if (!isSpecial(data[i]))
            continue;
        if (!atSpecial(i))
            return !stopped && start == i && i > 0;
    }
    if (start < n) {
        line(start, n - start);
        return false;
    }
    return n > 0;
}
