// SPDX-License-Identifier: GPL-3.0-or-later
// Finds a question's twins (likeness/foldedquestion.h) among many questions without comparing
// every pair: an import of half a million questions is judged against a base of a million.
//
// The first rule looks up the folded text's hash. For the second, each long question leaves
// fingerprints of its word runs: two texts alike by that rule differ by at most k = n / 10 words
// of the longer one's n, so at least n - k of its words stand unchanged in at most k + 1 runs
// common to both, and one of those runs is at least six words long (n >= 12). A question's
// fingerprints are, of every two neighbouring five-word runs, the one whose hash is smaller
// (winnowing): a six-word run common to two texts holds the same two five-word runs in both, so
// both keep the same fingerprint for it. Questions that share a fingerprint are then compared
// word by word. So the index finds every pair the rules name, and no other but where two folded
// texts share their 64-bit hash.
#pragma once

#include "likeness/foldedquestion.h"

#include <cstdint>
#include <span>
#include <vector>

class LikenessIndex
{
public:
    using Id = std::uint32_t;

    // Adds a question; its id is the number of questions added before it.
    Id add(const FoldedQuestion &question);
    std::size_t size() const { return m_keys.size(); }
    // Makes room for about so many questions of so many bytes in all at once, rather than step
    // by step as they come.
    void reserve(std::size_t questions, std::size_t bytes);

    // The ids of every question added that is alike to this one, ascending, each once, into
    // `twins` (emptied first).
    void twinsOf(const FoldedQuestion &question, std::vector<Id> &twins) const;
    // Asks memory ahead for what looking the question up will read: a pass over many questions
    // folds the next while the last one's lookups are on their way.
    void prefetch(const FoldedQuestion &question) const;

private:
    // A multimap of 32-bit hashes to ids in one array, open addressing: a lookup is one or two
    // cache lines, and an entry eight bytes.
    class HashedIds
    {
    public:
        void insert(std::uint32_t hash, Id id);
        void reserve(std::size_t entries);
        // The first cache line a lookup reads, asked for ahead: the lookups of one question,
        // each a miss in a table of millions, then wait for memory together.
        void prefetch(std::uint32_t hash) const
        {
            if (!m_slots.empty())
                __builtin_prefetch(&m_slots[home(hash)]);
        }
        template <typename Each> void forEach(std::uint32_t hash, Each each) const
        {
            if (m_slots.empty())
                return;
            for (std::size_t at = home(hash);; at = (at + 1) & m_mask) {
                const Slot &slot = m_slots[at];
                if (slot.id == noId)
                    return;
                if (slot.hash == hash)
                    each(slot.id);
            }
        }

    private:
        static constexpr Id noId = ~Id(0);
        struct Slot
        {
            std::uint32_t hash;
            Id id;
        };
        std::size_t home(std::uint32_t hash) const
        {
            return std::size_t((hash * 0x9E3779B1u) >> m_shift) & m_mask;
        }
        void grow(int bits);

        std::vector<Slot> m_slots;
        std::size_t m_mask = 0;
        int m_shift = 32;
        std::size_t m_count = 0;
    };

    // The fingerprints of a long question's words; none for a short one.
    static const std::vector<std::uint32_t> &fingerprints(const FoldedQuestion &question);
    std::span<const std::uint32_t> wordsOf(Id id) const
    {
        return std::span(m_words).subspan(m_wordsAt[id], m_wordsAt[id + 1] - m_wordsAt[id]);
    }

    std::vector<std::uint64_t> m_keys; // of each question
    // Where each long question's words start in m_words; a short one keeps none.
    std::vector<std::size_t> m_wordsAt{0};
    std::vector<std::uint32_t> m_words;
    HashedIds m_byKey;
    HashedIds m_byFingerprint;
};
