// SPDX-License-Identifier: GPL-3.0-or-later
#include "likeness/foldedquestion.h"

#include "lines/cp1251.h"
#include "quiz/foldtext.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

enum class Kind : std::uint8_t { Other, Letter, SmallLetter, Dash, Space };

struct ByteClass
{
    Kind kind = Kind::Other;
    char folded = 0; // of a letter or digit
};

// Every Windows-1251 byte: what it is, and a letter's or digit's folded form. Cyrillic and Latin
// letters fold to their small forms, ё to е; other characters are no part of a word.
const std::array<ByteClass, 256> &byteClasses()
{
    static const std::array<ByteClass, 256> classes = [] {
        std::array<ByteClass, 256> table{};
        for (int byte = 1; byte < 256; ++byte) {
            const char16_t c = Cp1251::toUnicode(static_cast<unsigned char>(byte));
            char16_t small = c;
            if ((c >= u'A' && c <= u'Z') || (c >= u'А' && c <= u'Я'))
                small = char16_t(c + 0x20);
            else if (c >= 0x0400 && c <= 0x040F) // Ѐ to Џ
                small = char16_t(c + 0x50);
            else if (c == u'Ґ')
                small = u'ґ';
            const bool letter = (small >= u'a' && small <= u'z') ||
                                (small >= 0x0430 && small <= 0x045F) || small == u'ґ';
            const bool capital = small != c;
            if (small == u'ё')
                small = u'е';
            ByteClass &entry = table[std::size_t(byte)];
            if (letter || (c >= u'0' && c <= u'9')) {
                entry.kind = letter && !capital ? Kind::SmallLetter : Kind::Letter;
                entry.folded = static_cast<char>(*Cp1251::fromUnicode(small));
            } else if (c == u'-' || c == u'–' || c == u'—' || c == 0x00AD) {
                entry.kind = Kind::Dash;
            } else if (c == u' ' || c == u'\t' || c == 0x00A0) {
                entry.kind = Kind::Space;
            }
        }
        return table;
    }();
    return classes;
}

bool inWord(Kind kind)
{
    return kind == Kind::Letter || kind == Kind::SmallLetter;
}

std::uint64_t mixed(std::uint64_t h)
{
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

// Eight bytes at a time; the length goes in, so that trailing zero bytes would still count.
std::uint64_t hashOf(std::string_view bytes, std::uint64_t seed)
{
    std::uint64_t h = seed ^ (bytes.size() * 0x9E3779B97F4A7C15ull);
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + at, 8);
        h = (h ^ word) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    if (at < bytes.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, bytes.size() - at);
        h = (h ^ word) * 0x9E3779B97F4A7C15ull;
    }
    return mixed(h);
}

// A word's hash: most words fit in eight bytes, and take one multiplication.
std::uint32_t wordHash(std::string_view word)
{
    if (word.size() > 8)
        return std::uint32_t(hashOf(word, 0x5157u));
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, word.data(), word.size());
    return std::uint32_t(((bytes ^ (word.size() << 59)) * 0x9E3779B97F4A7C15ull) >> 32);
}

} // namespace

std::string_view questionOf(std::string_view readable)
{
    return readable.substr(0, readable.find('['));
}

void FoldedQuestion::foldStored(std::string_view stored)
{
    readableFormInto(stored, m_readable);
    foldReadable(m_readable);
}

void FoldedQuestion::foldReadable(std::string_view readable)
{
    const std::array<ByteClass, 256> &classes = byteClasses();
    const std::string_view text = questionOf(readable);
    const auto classOf = [&](std::size_t at) -> const ByteClass & {
        return classes[static_cast<unsigned char>(text[at])];
    };
    m_letters.clear();
    m_words.clear();
    m_windowed = false;
    std::size_t wordStart = 0; // in m_letters
    const auto endWord = [&] {
        if (m_letters.size() > wordStart)
            m_words.push_back(wordHash(std::string_view(m_letters).substr(wordStart)));
        wordStart = m_letters.size();
    };
    for (std::size_t at = 0; at < text.size(); ++at) {
        const ByteClass &c = classOf(at);
        if (inWord(c.kind)) {
            m_letters += c.folded;
            continue;
        }
        // A dash inside a word keeps it one word ("что-то", "Ростов-на-Дону"), and so does one
        // that ends a line in the middle of a word: the source's lines were joined with a space
        // ("сло- во"), and a small letter goes on with the word.
        if (c.kind == Kind::Dash && at > 0 && inWord(classOf(at - 1).kind)) {
            std::size_t next = at + 1;
            while (next < text.size() && classOf(next).kind == Kind::Space)
                ++next;
            if (next < text.size() && (next == at + 1 ? inWord(classOf(next).kind)
                                                      : classOf(next).kind == Kind::SmallLetter)) {
                at = next - 1;
                continue;
            }
        }
        endWord();
    }
    endWord();
    m_key = hashOf(m_letters, 0x4C494B45u);
}

int wordEdits(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b, int limit)
{
    // What the two share at the start and at the end costs nothing: most near pairs differ in
    // one place, and the table below is then a few cells.
    while (!a.empty() && !b.empty() && a.front() == b.front()) {
        a = a.subspan(1);
        b = b.subspan(1);
    }
    while (!a.empty() && !b.empty() && a.back() == b.back()) {
        a = a.first(a.size() - 1);
        b = b.first(b.size() - 1);
    }
    if (a.size() < b.size())
        std::swap(a, b);
    const int n = int(a.size());
    const int m = int(b.size());
    if (n - m > limit)
        return limit + 1;
    if (m == 0)
        return n;
    // The edit distance row by row over a, only within `limit` of the diagonal: a cell farther
    // off costs more than the limit anyway. Rows of questions' length need no allocation.
    const int over = limit + 1;
    std::array<int, 128> rows;
    std::vector<int> longRows;
    std::span<int> previous;
    std::span<int> current;
    if (std::size_t(m) + 1 <= rows.size() / 2) {
        previous = std::span(rows).first(std::size_t(m) + 1);
        current = std::span(rows).subspan(rows.size() / 2, std::size_t(m) + 1);
    } else {
        longRows.resize(2 * (std::size_t(m) + 1));
        previous = std::span(longRows).first(std::size_t(m) + 1);
        current = std::span(longRows).subspan(std::size_t(m) + 1);
    }
    std::fill(current.begin(), current.end(), over);
    for (int j = 0; j <= m; ++j)
        previous[std::size_t(j)] = std::min(j, over);
    for (int i = 1; i <= n; ++i) {
        const int from = std::max(1, i - limit);
        const int to = std::min(m, i + limit);
        current[0] = std::min(i, over);
        if (from > 1)
            current[std::size_t(from - 1)] = over;
        int best = current[0];
        for (int j = from; j <= to; ++j) {
            const std::size_t k = std::size_t(j);
            const int replace = previous[k - 1] + (a[std::size_t(i - 1)] != b[k - 1]);
            const int cell = std::min({replace, previous[k] + 1, current[k - 1] + 1, over});
            current[k] = cell;
            best = std::min(best, cell);
        }
        if (to < m)
            current[std::size_t(to + 1)] = over;
        if (best > limit)
            return over;
        std::swap(previous, current);
    }
    return std::min(previous[std::size_t(m)], over);
}

bool nearlyEqual(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b)
{
    if (a.size() < std::size_t(longQuestionWords) || b.size() < std::size_t(longQuestionWords))
        return false;
    const int limit = wordsAllowedToDiffer(int(std::max(a.size(), b.size())));
    // Each word one has more than the other is an edit: most pairs an index names are told
    // apart by their lengths alone.
    if (std::max(a.size(), b.size()) - std::min(a.size(), b.size()) > std::size_t(limit))
        return false;
    return wordEdits(a, b, limit) <= limit;
}

bool sameQuestion(const FoldedQuestion &a, const FoldedQuestion &b)
{
    if (a.letters().empty() || b.letters().empty())
        return false;
    return a.letters() == b.letters() || nearlyEqual(a.words(), b.words());
}
