// SPDX-License-Identifier: GPL-3.0-or-later
#include "likeness/likenessindex.h"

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
        grow();
    std::size_t at = home(hash);
    while (m_slots[at].id != noId)
        at = (at + 1) & m_mask;
    m_slots[at] = {hash, id};
    ++m_count;
}

void LikenessIndex::HashedIds::grow()
{
    std::vector<Slot> old = std::move(m_slots);
    const int bits = old.empty() ? 10 : 33 - m_shift;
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

void LikenessIndex::fingerprints(std::span<const std::uint32_t> words,
                                 std::vector<std::uint32_t> &prints)
{
    prints.clear();
    if (words.size() < runWords + window - 1)
        return;
    const std::size_t runs = words.size() - runWords + 1;
    std::uint32_t previous = runHash(words.first(runWords));
    for (std::size_t at = 1; at < runs; ++at) {
        const std::uint32_t next = runHash(words.subspan(at, runWords));
        prints.push_back(std::min(previous, next));
        previous = next;
    }
    std::sort(prints.begin(), prints.end());
    prints.erase(std::unique(prints.begin(), prints.end()), prints.end());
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
        thread_local std::vector<std::uint32_t> prints;
        fingerprints(words, prints);
        for (const std::uint32_t print : prints)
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
    m_byKey.forEach(keyHash(question.key()), [&](Id id) {
        if (m_keys[id] == question.key())
            twins.push_back(id);
    });
    if (question.isLong()) {
        thread_local std::vector<std::uint32_t> prints;
        thread_local std::vector<Id> candidates;
        fingerprints(question.words(), prints);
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
