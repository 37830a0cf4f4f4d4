/*
 * Keeps the tree in step with the live flags: reset builds it in linear time, pushLive appends one
 * node, kill lowers each node covering a slot, and liveBefore and slotOfRank give prefix counts
 * and their inverse by walking lowest set bits.
 */
#include "panes/liveindex.h"

#include <bit>

namespace {
// Two's complement keeps only the lowest set bit: k = 12 (1100) gives 4.
std::size_t lowestBit(std::size_t k) { return k & (~k + 1); }
} // namespace

void LiveIndex::reset(std::size_t n)
{
    m_tree.assign(n + 1, 1);
    m_tree[0] = 0;
    for (std::size_t k = 1; k <= n; ++k) {
        const std::size_t parent = k + lowestBit(k);
        if (parent <= n)
            m_tree[parent] += m_tree[k];
    }
    m_live.assign(n, true);
    m_liveCount = n;
}

void LiveIndex::pushLive()
{
    const std::size_t k = m_live.size() + 1;
    // Node k covers (k - lowbit k, k]. All of that range but the new slot is already in the tree,
    // counted as a difference of two prefix sums: k = 6 covers 5..6, so it is 1 + liveBefore(5) -
    // liveBefore(4).
    m_tree.push_back(std::uint32_t(1 + liveBefore(k - 1) - liveBefore(k - lowestBit(k))));
    m_live.push_back(true);
    ++m_liveCount;
}

void LiveIndex::kill(std::size_t slot)
{
    if (!m_live[slot])
        return;
    m_live[slot] = false;
    --m_liveCount;
    for (std::size_t k = slot + 1; k < m_tree.size(); k += lowestBit(k))
        --m_tree[k];
}

std::size_t LiveIndex::liveBefore(std::size_t end) const
{
    std::size_t sum = 0;
    for (std::size_t k = end; k > 0; k -= lowestBit(k))
        sum += m_tree[k];
    return sum;
}

std::size_t LiveIndex::slotOfRank(std::size_t rank) const
{
    const std::size_t n = m_live.size();
    std::size_t position = 0;
    std::size_t remaining = rank + 1;
    // Halving steps grow position while the prefix it covers holds fewer than rank + 1 live slots;
    // position then counts the slots before the wanted one, which is its 0-based slot.
    for (std::size_t step = n ? std::bit_floor(n) : 0; step > 0; step >>= 1) {
        if (position + step <= n && m_tree[position + step] < remaining) {
            position += step;
            remaining -= m_tree[position];
        }
    }
    return position;
}

std::size_t LiveIndex::memoryUsage() const
{
    return m_tree.capacity() * sizeof(std::uint32_t) + m_live.capacity() / 8;
}
