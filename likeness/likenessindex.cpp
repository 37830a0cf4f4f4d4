// SPDX-License-Identifier: GPL-3.0-or-later
#include "likeness/likenessindex.h"

#include "lines/hugepages.h"

#include <algorithm>

namespace {

// The winnowing's runs and window: a five-word run, the smaller of two neighbours. Together
// they cover six words, the shortest run two alike texts are sure to share (see the header).
constexpr std::size_t runWords = 5;
constexpr std::size_t window = 2;

// The longest run of words two texts alike by the second rule are sure to share, however long:
// at least n - k of the longer one's n words stand unchanged, in at most k + 1 runs.
constexpr std::size_t shortestCommonRun()
{
    std::size_t shortest = ~std::size_t(0);
    for (int n = longQuestionWords; n < 10000; ++n) {
        const int k = wordsAllowedToDiffer(n);
        const int unchanged = n - k;
        const int runs = k + 1;
        shortest = std::min(shortest, std::size_t((unchanged + runs - 1) / runs));
    }
    return shortest;
}
static_assert(runWords + window - 1 <= shortestCommonRun());
static_assert(runWords + window - 1 <= std::size_t(longQuestionWords));

std::uint32_t keyHash(std::uint64_t key)
{
    return std::uint32_t(key >> 32);
}

std::uint32_t runHash(std::span<const std::uint32_t> run)
{
    std::uint64_t h = 0x52554E53u;
    for (const std::uint32_t word : run) {
        h = (h ^ word) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 31;
    }
    return std::uint32_t(h >> 32);
}

} // namespace

void LikenessIndex::HashedIds::insert(std::uint32_t hash, Id id)
{
    if ((m_count + 1) * 10 > m_slots.size() * 7)
        grow(m_slots.empty() ? 10 : 33 - m_shift);
    std::size_t at = home(hash);
    while (m_slots[at].id != noId)
        at = (at + 1) & m_mask;
    m_slots[at] = {hash, id};
    ++m_count;
}

void LikenessIndex::HashedIds::reserve(std::size_t entries)
{
    int bits = 10;
    while (bits < 32 && entries * 10 > (std::size_t(1) << bits) * 7)
        ++bits;
    if ((std::size_t(1) << bits) > m_slots.size())
        grow(bits);
}

void LikenessIndex::HashedIds::grow(int bits)
{
    std::vector<Slot> old = std::move(m_slots);
    m_slots = std::vector<Slot>();
    m_slots.reserve(std::size_t(1) << bits);
    adviseHugePages(m_slots.data(), m_slots.capacity() * sizeof(Slot));
    m_slots.assign(std::size_t(1) << bits, Slot{0, noId});
    m_mask = m_slots.size() - 1;
    m_shift = 32 - bits;
    for (const Slot &slot : old) {
        if (slot.id == noId)
            continue;
        std::size_t at = home(slot.hash);
        while (m_slots[at].id != noId)
            at = (at + 1) & m_mask;
        m_slots[at] = slot;
    }
}

const std::vector<std::uint32_t> &LikenessIndex::fingerprints(const FoldedQuestion &question)
{
    std::vector<std::uint32_t> &prints = question.m_fingerprints;
    if (question.m_fingerprinted)
        return prints;
    question.m_fingerprinted = true;
    prints.clear();
    if (!question.isLong())
        return prints;
    const std::span<const std::uint32_t> words = question.words();
    const std::size_t runs = words.size() - runWords + 1;
    std::uint32_t previous = runHash(words.first(runWords));
    for (std::size_t at = 1; at < runs; ++at) {
        const std::uint32_t next = runHash(words.subspan(at, runWords));
        // The smaller of each two neighbours (the window). A run smaller than both its
        // neighbours is kept by both windows: once is enough.
        static_assert(window == 2);
        const std::uint32_t kept = std::min(previous, next);
        if (prints.empty() || prints.back() != kept)
            prints.push_back(kept);
        previous = next;
    }
    return prints;
}

void LikenessIndex::reserve(std::size_t questions, std::size_t bytes)
{
    m_keys.reserve(questions);
    m_wordsAt.reserve(questions + 1);
    m_byKey.reserve(questions);
    // A word and its space take seven bytes or so, and two in three five-word runs leave a
    // fingerprint.
    m_words.reserve(bytes / 7);
    adviseHugePages(m_words.data(), m_words.capacity() * sizeof(std::uint32_t));
    m_byFingerprint.reserve(bytes / 7 * 2 / 3);
}

void LikenessIndex::prefetch(const FoldedQuestion &question) const
{
    if (question.letters().empty())
        return;
    m_byKey.prefetch(keyHash(question.key()));
    for (const std::uint32_t print : fingerprints(question))
        m_byFingerprint.prefetch(print);
}

LikenessIndex::Id LikenessIndex::add(const FoldedQuestion &question)
{
    const Id id = Id(m_keys.size());
    m_keys.push_back(question.key());
    if (!question.letters().empty())
        m_byKey.insert(keyHash(question.key()), id);
    if (question.isLong()) {
        const std::span<const std::uint32_t> words = question.words();
        m_words.insert(m_words.end(), words.begin(), words.end());
        for (const std::uint32_t print : fingerprints(question))
            m_byFingerprint.insert(print, id);
    }
    m_wordsAt.push_back(m_words.size());
    return id;
}

void LikenessIndex::twinsOf(const FoldedQuestion &question, std::vector<Id> &twins) const
{
    twins.clear();
    if (question.letters().empty())
        return;
    const std::vector<std::uint32_t> &prints = fingerprints(question);
    m_byKey.forEach(keyHash(question.key()), [&](Id id) {
        if (m_keys[id] == question.key())
            twins.push_back(id);
    });
    if (!prints.empty()) {
        thread_local std::vector<Id> candidates;
        candidates.clear();
        for (const std::uint32_t print : prints)
            m_byFingerprint.forEach(print, [&](Id id) { candidates.push_back(id); });
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        for (const Id id : candidates)
            if (m_keys[id] != question.key() && nearlyEqual(question.words(), wordsOf(id)))
                twins.push_back(id);
    }
    std::sort(twins.begin(), twins.end());
}
