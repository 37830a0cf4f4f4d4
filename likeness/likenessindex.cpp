// SPDX-License-Identifier: GPL-3.0-or-later
#include "likeness/likenessindex.h"

#include "lines/hugepages.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

// The winnowing's runs and window: a five-word run, the smaller of two neighbours. Together
// they cover six words, the shortest run two alike texts are sure to share (see the header).
constexpr std::size_t runWords = 5;
constexpr std::size_t window = 2;
constexpr std::size_t windowWords = runWords + window - 1;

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
static_assert(windowWords <= shortestCommonRun());
static_assert(windowWords <= std::size_t(longQuestionWords));

// The most words a question of `words` words may differ by from any twin: the rule allows a
// tenth of the longer one's, and a longer twin has at most so many words more.
constexpr int mostEditsFrom(int words)
{
    int most = 0;
    for (int longer = words; longer - words <= wordsAllowedToDiffer(longer); ++longer)
        most = std::max(most, wordsAllowedToDiffer(longer));
    return most;
}

// Every long question has room for one window more than the edits it may differ by, no two
// windows sharing a word: the look-up below always finds its k + 1. (Beyond the lengths tried,
// k stays under n / 9, and 6 (n / 9 + 1) <= n.)
constexpr bool roomForWindowsApart()
{
    for (int n = longQuestionWords; n < 3000; ++n)
        if (std::size_t(mostEditsFrom(n) + 1) * windowWords > std::size_t(n))
            return false;
    return true;
}
static_assert(roomForWindowsApart());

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
    // Two thousand million questions would not fit in memory anyway.
    if (id >= listed)
        throw std::length_error("too many questions for the likeness index");
    if ((m_used + 1) * 10 > m_slots.size() * 7)
        grow(m_slots.empty() ? 10 : 33 - m_shift);
    std::size_t at = home(hash);
    while (m_slots[at].ref != freeSlot && m_slots[at].hash != hash)
        at = (at + 1) & m_mask;
    Slot &slot = m_slots[at];
    if (slot.ref == freeSlot) {
        slot = {hash, id};
        ++m_used;
        return;
    }
    if (!(slot.ref & listed)) {
        m_nodes.push_back({slot.ref, noNode});
        m_lists.push_back({1, std::uint32_t(m_nodes.size() - 1)});
        slot.ref = listed | std::uint32_t(m_lists.size() - 1);
    }
    List &list = m_lists[slot.ref & ~listed];
    m_nodes.push_back({id, list.last});
    list.last = std::uint32_t(m_nodes.size() - 1);
    ++list.count;
}

void LikenessIndex::HashedIds::reserve(std::size_t hashes)
{
    int bits = 10;
    while (bits < 32 && hashes * 10 > (std::size_t(1) << bits) * 7)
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
    m_slots.assign(std::size_t(1) << bits, Slot{0, freeSlot});
    m_mask = m_slots.size() - 1;
    m_shift = 32 - bits;
    for (const Slot &slot : old) {
        if (slot.ref == freeSlot)
            continue;
        std::size_t at = home(slot.hash);
        while (m_slots[at].ref != freeSlot)
            at = (at + 1) & m_mask;
        m_slots[at] = slot;
    }
}

const std::vector<std::uint32_t> &LikenessIndex::windows(const FoldedQuestion &question)
{
    std::vector<std::uint32_t> &prints = question.m_windows;
    if (question.m_windowed)
        return prints;
    question.m_windowed = true;
    prints.clear();
    if (!question.isLong())
        return prints;
    const std::span<const std::uint32_t> words = question.words();
    const std::size_t runs = words.size() - runWords + 1;
    std::uint32_t previous = runHash(words.first(runWords));
    for (std::size_t at = 1; at < runs; ++at) {
        const std::uint32_t next = runHash(words.subspan(at, runWords));
        // The smaller of each two neighbours (the window).
        static_assert(window == 2);
        prints.push_back(std::min(previous, next));
        previous = next;
    }
    return prints;
}

void LikenessIndex::reserve(std::size_t questions, std::size_t bytes)
{
    m_keys.reserve(questions);
    m_wordsAt.reserve(questions + 1);
    m_lengths.reserve(questions);
    m_byKey.reserve(questions);
    // A word and its space take seven bytes or so, and two in three windows leave a fingerprint
    // of their own.
    m_words.reserve(bytes / 7);
    adviseHugePages(m_words.data(), m_words.capacity() * sizeof(std::uint32_t));
    m_byFingerprint.reserve(bytes / 7 * 2 / 3);
}

void LikenessIndex::prefetch(const FoldedQuestion &question) const
{
    if (question.letters().empty())
        return;
    m_byKey.prefetch(keyHash(question.key()));
    for (const std::uint32_t print : windows(question))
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
        // Neighbouring windows often keep the same five-word run: once is enough.
        const std::vector<std::uint32_t> &prints = windows(question);
        for (std::size_t at = 0; at < prints.size(); ++at)
            if (at == 0 || prints[at] != prints[at - 1])
                m_byFingerprint.insert(prints[at], id);
    }
    m_wordsAt.push_back(m_words.size());
    m_lengths.push_back(std::uint32_t(m_wordsAt[id + 1] - m_wordsAt[id]));
    return id;
}

void LikenessIndex::candidatesOf(const FoldedQuestion &question, std::vector<Id> &candidates) const
{
    candidates.clear();
    const std::vector<std::uint32_t> &prints = windows(question);
    if (prints.empty())
        return;
    const std::size_t count = prints.size();
    const std::size_t ours = question.words().size();
    const std::size_t wanted = std::size_t(mostEditsFrom(int(ours))) + 1;
    constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max() / 2;
    thread_local std::vector<std::uint64_t> held;
    thread_local std::vector<std::uint64_t> fewest;
    held.resize(count);
    // Most questions are alike to nothing: where k + 1 windows apart name no question, none is a
    // twin. Taking the first such window each time finds the most.
    std::size_t unheld = 0;
    std::size_t free = 0; // the first window that may be taken
    for (std::size_t t = 0; t < count; ++t) {
        held[t] =
            t > 0 && prints[t] == prints[t - 1] ? held[t - 1] : m_byFingerprint.count(prints[t]);
        if (held[t] == 0 && t >= free) {
            ++unheld;
            free = t + windowWords;
        }
    }
    if (unheld >= wanted)
        return;
    // Else, of the windows, k + 1 that share no word, the fewest questions named in all:
    // fewest[j][t] is the least choosing j windows from the t-th on, a window taking the six
    // words from its start.
    const std::size_t width = count + windowWords;
    fewest.assign((wanted + 1) * width, none);
    const auto at = [&](std::size_t chosen, std::size_t t) -> std::uint64_t & {
        return fewest[chosen * width + t];
    };
    for (std::size_t t = 0; t < width; ++t)
        at(0, t) = 0;
    for (std::size_t chosen = 1; chosen <= wanted; ++chosen)
        for (std::size_t t = count; t-- > 0;)
            at(chosen, t) = std::min(at(chosen, t + 1), held[t] + at(chosen - 1, t + windowWords));
    std::size_t t = 0;
    for (std::size_t chosen = wanted; chosen > 0; ++t) {
        if (held[t] + at(chosen - 1, t + windowWords) != at(chosen, t))
            continue;
        m_byFingerprint.forEach(prints[t], [&](Id id) {
            // Phrases many questions share name thousands here: those whose lengths alone tell
            // them apart are no candidates (as in nearlyEqual).
            const std::size_t theirs = m_lengths[id];
            const std::size_t longer = std::max(ours, theirs);
            if (longer - std::min(ours, theirs) <= std::size_t(wordsAllowedToDiffer(int(longer))))
                candidates.push_back(id);
        });
        t += windowWords - 1;
        --chosen;
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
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
    thread_local std::vector<Id> candidates;
    candidatesOf(question, candidates);
    for (const Id id : candidates)
        if (m_keys[id] != question.key() && nearlyEqual(question.words(), wordsOf(id)))
            twins.push_back(id);
    std::sort(twins.begin(), twins.end());
}
