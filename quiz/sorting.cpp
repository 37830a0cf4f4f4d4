// SPDX-License-Identifier: GPL-3.0-or-later
#include "quiz/sorting.h"

#include "lines/linelist.h"

#include <bit>
#include <vector>

int AnswerLength(std::string_view line)
{
    bool inAnswer = false;
    int length = 0;
    for (const char c : line) {
        if (c == '[')
            inAnswer = true;
        else if (c == ']')
            break;
        else if (inAnswer)
            ++length;
    }
    return length;
}

void SwapLines(LineList &lines, int a, int b)
{
    const Line first = lines.line(a);
    const Line second = lines.line(b);
    lines.replace(a, second);
    lines.replace(b, first);
}

namespace {

struct Candidate
{
    int key;
    int position;
};

// Answers "the lowest position holding the best key in positions i to the end" in logarithmic
// time, so a sort reads each line's key once instead of once per comparison.
template <typename Better>
class SelectionTree
{
public:
    SelectionTree(const std::vector<int> &keys, Better better)
        : m_leaves(keys.empty() ? 1 : std::bit_ceil(keys.size())), m_nodes(2 * m_leaves, none),
          m_better(better)
    {
        for (std::size_t i = 0; i < keys.size(); ++i)
            m_nodes[m_leaves + i] = {keys[i], int(i)};
        for (std::size_t node = m_leaves - 1; node > 0; --node)
            m_nodes[node] = pick(m_nodes[2 * node], m_nodes[2 * node + 1]);
    }

    void set(int position, int key)
    {
        std::size_t node = m_leaves + std::size_t(position);
        m_nodes[node] = key < 0 ? none : Candidate{key, position};
        for (node /= 2; node > 0; node /= 2)
            m_nodes[node] = pick(m_nodes[2 * node], m_nodes[2 * node + 1]);
    }

    // The best candidate at positions from `first` on.
    Candidate bestFrom(int first) const
    {
        Candidate best = none;
        std::size_t left = m_leaves + std::size_t(first);
        std::size_t right = 2 * m_leaves; // exclusive
        std::vector<std::size_t> rightNodes;
        while (left < right) {
            if (left & 1)
                best = pick(best, m_nodes[left++]);
            if (right & 1)
                rightNodes.push_back(--right);
            left /= 2;
            right /= 2;
        }
        for (auto node = rightNodes.rbegin(); node != rightNodes.rend(); ++node)
            best = pick(best, m_nodes[*node]);
        return best;
    }

    static constexpr Candidate none{-1, -1};

private:
    // Of two candidates, the later one wins only with a strictly better key.
    Candidate pick(const Candidate &earlier, const Candidate &later) const
    {
        if (later.key < 0)
            return earlier;
        if (earlier.key < 0 || m_better(later.key, earlier.key))
            return later;
        return earlier;
    }

    std::size_t m_leaves;
    std::vector<Candidate> m_nodes;
    Better m_better;
};

// The selection sort over the keys computed once. At each position the plain sort selects the
// lowest position holding the best key among the lines with an answer, if that key is better
// than the line's own; the tree finds it without reading the lines again.
template <typename Better>
void selectionSort(LineList &lines, Better better)
{
    int count = lines.count();
    std::vector<int> keys;
    keys.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        keys.push_back(AnswerLength(lines.line(i)));
    const auto key = [&keys](int position) -> int & { return keys[static_cast<std::size_t>(position)]; };
    // Lines without an answer are never selected.
    const auto candidateKey = [&](int position) { return key(position) == 0 ? -1 : key(position); };

    std::vector<int> candidateKeys(keys);
    for (int &k : candidateKeys)
        k = k == 0 ? -1 : k;
    SelectionTree tree(candidateKeys, better);

    for (int i = 0; i < count; ++i) {
        const Candidate best = tree.bestFrom(i);
        if (best.position < 0 || !better(best.key, key(i)))
            continue;
        SwapLines(lines, i, best.position);
        std::swap(key(i), key(best.position));
        tree.set(i, candidateKey(i));
        tree.set(best.position, candidateKey(best.position));
        // An empty line exchanged into an unterminated last position is no line any more.
        const int newCount = lines.count();
        for (int gone = newCount; gone < count; ++gone)
            tree.set(gone, -1);
        count = newCount;
    }
}

} // namespace

void sortByAnswerLengthAscending(LineList &lines)
{
    selectionSort(lines, [](int key, int best) { return key < best; });
}

void sortByAnswerLengthDescending(LineList &lines)
{
    selectionSort(lines, [](int key, int best) { return key > best; });
}
