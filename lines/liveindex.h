// SPDX-License-Identifier: GPL-3.0-or-later
// Which of the lines a list has ever held are still there, and where the i-th of those is,
// each in logarithmic time. A draw removes a line from anywhere in a base of a million lines:
// shifting the rest down would cost a pass over the base.
//
// One bit a line, in words of 64, and a Fenwick tree over the live count of each word. The tree
// is small enough (64 KB for a million lines) to stay in the processor's cache between draws,
// so a look-up costs little more than reading the word it lands in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class LiveIndex
{
public:
    // Makes n slots, all live.
    void reset(std::size_t n);
    // Adds one live slot at the end.
    void pushLive();
    void kill(std::size_t slot);
    // Makes a killed slot live again.
    void revive(std::size_t slot);
    // Removes the last slot, live or not.
    void popBack();

    bool isLive(std::size_t slot) const { return (m_words[slot / 64] >> (slot % 64)) & 1; }
    std::size_t slotCount() const { return m_slotCount; }
    std::size_t liveCount() const { return m_liveCount; }
    // The slot of the live line of the given rank, for rank < liveCount().
    std::size_t slotOfRank(std::size_t rank) const;
    std::size_t memoryUsage() const;

private:
    void addToWordCount(std::size_t word, int delta);
    std::uint32_t liveInWordsBefore(std::size_t word) const;

    std::vector<std::uint64_t> m_words;
    // 1-based, entry 0 unused: m_tree[k] counts the live slots of words (k - lowbit k, k].
    std::vector<std::uint32_t> m_tree = {0};
    std::size_t m_slotCount = 0;
    std::size_t m_liveCount = 0;
};
