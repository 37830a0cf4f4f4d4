// SPDX-License-Identifier: GPL-3.0-or-later
// How a pane's text splits into lines, the rule the files keep too: CR LF, a lone CR and a lone
// LF each end a line, the text ends at a NUL byte, and the empty piece after a final line break
// is no line.
#pragma once

#include <bit>
#include <cstddef>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Calls onLine(offset, length) for each line of the text, in order; returns whether the text
// ends with a line break. A base of a million lines is split while it loads, so the bytes are
// looked at sixteen at a time for the three that matter: CR, LF and NUL.
template <typename OnLine> bool splitLines(std::string_view bytes, OnLine &&onLine)
{
    const char *const data = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t start = 0;
    // Handles the CR, LF or NUL at position p; returns false at the NUL that ends the text.
    const auto atSpecial = [&](std::size_t p) {
        if (p < start)
            return true; // the LF of a CR LF already taken
        if (data[p] == '\0') {
            if (p > start)
                onLine(start, p - start);
            return false;
        }
        onLine(start, p - start);
        start = p + (data[p] == '\r' && p + 1 < n && data[p + 1] == '\n' ? 2 : 1);
        return true;
    };
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i nul = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)),
                         _mm_cmpeq_epi8(block, nul));
        for (unsigned mask = unsigned(_mm_movemask_epi8(hits)); mask != 0; mask &= mask - 1) {
            const std::size_t p = i + std::size_t(std::countr_zero(mask));
            if (!atSpecial(p))
                return start == p && p > 0;
        }
    }
#endif
    for (; i < n; ++i) {
        if (data[i] != '\r' && data[i] != '\n' && data[i] != '\0')
            continue;
        if (!atSpecial(i))
            return start == i && i > 0;
    }
    if (start < n) {
        onLine(start, n - start);
        return false;
    }
    return n > 0;
}
