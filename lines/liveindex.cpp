// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/liveindex.h"

#include <bit>

namespace {

std::size_t lowestBit(std::size_t k)
{
    return k & (~k + 1);
}

// The position of the set bit of the given rank (from 0) in a word that has more set bits.
unsigned selectBit(std::uint64_t word, unsigned rank)
{
    for (; rank > 0; --rank)
        word &= word - 1;
    return unsigned(std::countr_zero(word));
}

} // namespace

void LiveIndex::reset(std::size_t n)
{
    const std::size_t words = (n + 63) / 64;
    m_words.assign(words, ~std::uint64_t(0));
    if (n % 64 != 0)
        m_words.back() = (std::uint64_t(1) << (n % 64)) - 1;
    m_tree.assign(words + 1, 0);
    for (std::size_t k = 1; k <= words; ++k) {
        m_tree[k] += std::uint32_t(std::popcount(m_words[k - 1]));
        const std::size_t parent = k + lowestBit(k);
        if (parent <= words)
            m_tree[parent] += m_tree[k];
    }
    m_slotCount = n;
    m_liveCount = n;
}

void LiveIndex::pushLive()
{
    if (m_slotCount % 64 == 0) {
        // A new, empty word: its tree entry covers words that already hold their counts.
        m_words.push_back(0);
        const std::size_t k = m_words.size();
        m_tree.push_back(liveInWordsBefore(k - 1) - liveInWordsBefore(k - lowestBit(k)));
    }
    const std::size_t slot = m_slotCount++;
    m_words[slot / 64] |= std::uint64_t(1) << (slot % 64);
    addToWordCount(slot / 64, +1);
    ++m_liveCount;
}

void LiveIndex::kill(std::size_t slot)
{
    if (!isLive(slot))
        return;
    m_words[slot / 64] &= ~(std::uint64_t(1) << (slot % 64));
    addToWordCount(slot / 64, -1);
    --m_liveCount;
}

void LiveIndex::revive(std::size_t slot)
{
    if (isLive(slot))
        return;
    m_words[slot / 64] |= std::uint64_t(1) << (slot % 64);
    addToWordCount(slot / 64, +1);
    ++m_liveCount;
}

void LiveIndex::popBack()
{
    if (m_slotCount == 0)
        return;
    kill(m_slotCount - 1);
    --m_slotCount;
    // The last word's tree entry is part of no other entry: it goes with its word.
    if (m_slotCount % 64 == 0) {
        m_words.pop_back();
        m_tree.pop_back();
    }
}

void LiveIndex::addToWordCount(std::size_t word, int delta)
{
    for (std::size_t k = word + 1; k < m_tree.size(); k += lowestBit(k))
        m_tree[k] += std::uint32_t(delta);
}

std::uint32_t LiveIndex::liveInWordsBefore(std::size_t word) const
{
    std::uint32_t sum = 0;
    for (std::size_t k = word; k > 0; k -= lowestBit(k))
        sum += m_tree[k];
    return sum;
}

std::size_t LiveIndex::slotOfRank(std::size_t rank) const
{
    // Descend the tree to the word holding the live slot of this rank.
    const std::size_t words = m_words.size();
    std::size_t word = 0;
    std::size_t remaining = rank;
    for (std::size_t step = words ? std::bit_floor(words) : 0; step > 0; step >>= 1) {
        if (word + step <= words && m_tree[word + step] <= remaining) {
            word += step;
            remaining -= m_tree[word];
        }
    }
    return word * 64 + selectBit(m_words[word], unsigned(remaining));
}

std::size_t LiveIndex::memoryUsage() const
{
    return m_words.capacity() * sizeof(std::uint64_t) + m_tree.capacity() * sizeof(std::uint32_t);
}
