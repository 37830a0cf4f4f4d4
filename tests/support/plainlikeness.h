// SPDX-License-Identifier: GPL-3.0-or-later
// The two rules of likeness (likeness/foldedquestion.h) as plainly as they can be written: each
// text folded character by character into words, whole words compared, the edit distance over
// the full table, every pair looked at. The index that finds twins fast is held to this.
#pragma once

#include "lines/cp1251.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace plain {

// UTF-8 text as characters, for tests that write their questions in UTF-8.
inline std::u16string utf16(std::string_view utf8)
{
    std::u16string text;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : lead & 0x0F;
        for (int k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + std::size_t(k)]) & 0x3F);
        text += char16_t(c);
        i += std::size_t(length);
    }
    return text;
}

inline bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == 0x00A0;
}

inline bool isDash(char16_t c)
{
    return c == u'-' || c == 0x2013 || c == 0x2014 || c == 0x00AD;
}

// The small form of a letter or digit; 0 for any other character.
inline char16_t folded(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c;
    if (c >= u'a' && c <= u'z')
        return c;
    if (c >= u'A' && c <= u'Z')
        return char16_t(c - u'A' + u'a');
    if (c == u'ё' || c == u'Ё')
        return u'е';
    if (c >= u'а' && c <= u'я')
        return c;
    if (c >= u'А' && c <= u'Я')
        return char16_t(c - u'А' + u'а');
    if (c >= 0x0450 && c <= 0x045F) // ѐ to џ
        return c;
    if (c >= 0x0400 && c <= 0x040F) // Ѐ to Џ
        return char16_t(c + 0x50);
    if (c == u'ґ' || c == u'Ґ')
        return u'ґ';
    return 0;
}

inline bool isSmallLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'а' && c <= u'я') || (c >= 0x0450 && c <= 0x045F) ||
           c == u'ґ';
}

struct Question
{
    std::u16string letters;
    std::vector<std::u16string> words;
};

// The question of a readable Windows-1251 line, folded.
inline Question question(std::string_view readable)
{
    const std::u16string text = Cp1251::decode(readable.substr(0, readable.find('[')));
    Question result;
    std::u16string word;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (folded(c) != 0) {
            word += folded(c);
            continue;
        }
        const bool afterLetter = i > 0 && folded(text[i - 1]) != 0;
        if (isDash(c) && afterLetter && i + 1 < text.size() && folded(text[i + 1]) != 0)
            continue; // a dash inside a word
        if (isDash(c) && afterLetter) {
            std::size_t next = i + 1;
            while (next < text.size() && isSpace(text[next]))
                ++next;
            if (next > i + 1 && next < text.size() && isSmallLetter(text[next])) {
                i = next - 1; // a word hyphenated over a line break
                continue;
            }
        }
        if (!word.empty())
            result.words.push_back(word);
        word.clear();
    }
    if (!word.empty())
        result.words.push_back(word);
    for (const std::u16string &w : result.words)
        result.letters += w;
    return result;
}

inline int editDistance(const std::vector<std::u16string> &a, const std::vector<std::u16string> &b)
{
    std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = int(i);
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = int(j);
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j)
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    return d[a.size()][b.size()];
}

// Whether two readable lines ask the same question.
inline bool alike(const Question &a, const Question &b)
{
    if (a.letters.empty() || b.letters.empty())
        return false;
    if (a.letters == b.letters)
        return true;
    if (a.words.size() < 12 || b.words.size() < 12)
        return false;
    const std::size_t longer = std::max(a.words.size(), b.words.size());
    return editDistance(a.words, b.words) <= int(longer / 10);
}

} // namespace plain
