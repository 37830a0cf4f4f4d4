// SPDX-License-Identifier: GPL-3.0-or-later
// When two questions are the same question. One question reaches a host from several sources,
// each dressing it its own way: ё written as е, a stressed letter in capitals, «» or "", a dash
// or a hyphen, a space before a comma, a word hyphenated over a line break, the final question
// mark dropped, a word more or less, the answer reworded. An asked question must not come back in
// another dress, so two questions are compared by their question texts (the part of a line before
// its answer's "["; the answer is left aside), and they are alike when
//  1. their texts are equal once folded: case folded (capitals inside a word too), ё as е, a word
//     hyphenated over a line break ("сло- во") joined, everything but letters and digits dropped;
//  2. or both texts are long, of at least longQuestionWords words, and differ by at most one word
//     in ten of the longer (words added, left out or changed), the words compared folded.
// A short question is never alike by the second rule: "Столица Франции?" and "Столица Испании?"
// are two questions. A text without a letter or a digit is alike to nothing.
// The rules and their thresholds live here and nowhere else.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The second rule's thresholds.
inline constexpr int longQuestionWords = 12;
// The words two long questions may differ by, where the longer has `words` words.
constexpr int wordsAllowedToDiffer(int words)
{
    return words / 10;
}

// The question of a readable line: what comes before its answer's "[", the whole line where it
// has none.
std::string_view questionOf(std::string_view readable);

// A question text as the two rules see it. One object folds many texts in turn, reusing its
// memory: a pass over a base folds a million lines.
class FoldedQuestion
{
public:
    // Folds the question of a readable line in Windows-1251.
    void foldReadable(std::string_view readable);
    // Folds the question of a base line in its stored form.
    void foldStored(std::string_view stored);

    // The folded letters and digits in order; empty where the text has none.
    std::string_view letters() const { return m_letters; }
    // A hash of letters(), by which the first rule compares.
    std::uint64_t key() const { return m_key; }
    // A hash of each folded word, in order, by which the second rule compares.
    std::span<const std::uint32_t> words() const { return m_words; }
    bool isLong() const { return m_words.size() >= std::size_t(longQuestionWords); }

private:
    friend class LikenessIndex;

    std::string m_readable; // a stored line made readable
    std::string m_letters;
    std::vector<std::uint32_t> m_words;
    std::uint64_t m_key = 0;
    // What an index looks the question up by, made once for every lookup of it.
    mutable std::vector<std::uint32_t> m_windows;
    mutable bool m_windowed = false;
};

// How many words must be added, left out or changed to make one sequence the other, where that
// is at most `limit`; limit + 1 where it is more.
int wordEdits(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b, int limit);

// Whether two long questions are near enough for the second rule.
bool nearlyEqual(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b);

// Whether two questions are the same question by either rule.
bool sameQuestion(const FoldedQuestion &a, const FoldedQuestion &b);
