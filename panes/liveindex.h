// Which of the lines a list has ever held are still there, and where the i-th of those is,
// each in logarithmic time (a Fenwick tree over one flag a line). A draw removes a line from
// anywhere in a base of a million lines: shifting the rest down would cost a pass over the base.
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

    bool isLive(std::size_t slot) const { return m_live[slot]; }
    std::size_t slots() const { return m_live.size(); }
    std::size_t liveCount() const { return m_liveCount; }
    // The slot of the live line of the given rank, for rank < liveCount().
    std::size_t slotOfRank(std::size_t rank) const;
    std::size_t memoryUsage() const;

private:
    std::size_t liveBefore(std::size_t end) const;

    // 1-based, entry 0 unused: m_tree[k] counts the live slots of (k - lowbit k, k].
    std::vector<std::uint32_t> m_tree = {0};
    std::vector<bool> m_live;
    std::size_t m_liveCount = 0;
};
