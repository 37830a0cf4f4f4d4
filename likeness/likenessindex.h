// SPDX-License-Identifier: GPL-3.0-or-later
// Finds a question's twins (likeness/foldedquestion.h) among many questions without comparing
// every pair: an import of half a million questions is judged against a base of a million.
//
// The first rule looks up the folded text's hash. For the second, each long question leaves
// fingerprints of its word runs: of every six-word run (a window), the smaller hash of its two
// five-word runs (winnowing), so that a six-word run common to two texts leaves the same
// fingerprint in both. Two texts alike by that rule differ by at most k words, and an edit touches
// at most one of any set of windows that share no word; so of k + 1 such windows of either text,
// one at least stands unchanged in the other, and its fingerprint is the other's too.
//
// A question is looked up by k + 1 windows apart, chosen so that together their fingerprints name
// the fewest questions: phrases many questions share ("Что мы заменили словом ИКС?") leave
// fingerprints held by tens of thousands, and the windows beside them are nearly always rare.
// Questions named so are then compared word by word. So the index finds every pair the rules
// name, and no other but where two folded texts share their 64-bit hash.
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
    // The hash of the folded text a question was added with (FoldedQuestion::key).
    std::uint64_t keyOf(Id id) const { return m_keys[id]; }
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
    // A multimap of 32-bit hashes to ids: each hash is one slot of an open-addressing table,
    // holding its id where it has one, else where its list is: how many ids, and the last added
    // of them, each pointing to the one added before. Most hashes have one id, and then a lookup
    // is a cache line or two; how many a hash has is known before they are read, however many.
    class HashedIds
    {
    public:
        void insert(std::uint32_t hash, Id id);
        void reserve(std::size_t hashes);
        std::uint32_t count(std::uint32_t hash) const
        {
            const Slot *slot = find(hash);
            if (slot == nullptr)
                return 0;
            return slot->ref & listed ? m_lists[slot->ref & ~listed].count : 1;
        }
        // The slot a lookup reads, asked for ahead: the lookups of one question, each a miss in a
        // table of millions, then wait for memory together.
        void prefetch(std::uint32_t hash) const
        {
            if (!m_slots.empty())
                __builtin_prefetch(&m_slots[home(hash)]);
        }
        template <typename Each> void forEach(std::uint32_t hash, Each each) const
        {
            const Slot *slot = find(hash);
            if (slot == nullptr)
                return;
            if (!(slot->ref & listed)) {
                each(slot->ref);
                return;
            }
            for (std::uint32_t at = m_lists[slot->ref & ~listed].last; at != noNode;
                 at = m_nodes[at].before)
                each(m_nodes[at].id);
        }

    private:
        static constexpr std::uint32_t freeSlot = ~std::uint32_t(0);
        static constexpr std::uint32_t noNode = ~std::uint32_t(0);
        // In a slot's ref: the rest is a list's place, not an id.
        static constexpr std::uint32_t listed = std::uint32_t(1) << 31;
        struct Slot
        {
            std::uint32_t hash;
            std::uint32_t ref; // the id, or listed | the list's place; freeSlot where free
        };
        struct List
        {
            std::uint32_t count;
            std::uint32_t last; // node
        };
        struct Node
        {
            Id id;
            std::uint32_t before;
        };
        std::size_t home(std::uint32_t hash) const
        {
            return std::size_t((hash * 0x9E3779B1u) >> m_shift) & m_mask;
        }
        const Slot *find(std::uint32_t hash) const
        {
            if (m_slots.empty())
                return nullptr;
            for (std::size_t at = home(hash);; at = (at + 1) & m_mask) {
                const Slot &slot = m_slots[at];
                if (slot.ref == freeSlot)
                    return nullptr;
                if (slot.hash == hash)
                    return &slot;
            }
        }
        void grow(int bits);

        std::vector<Slot> m_slots;
        std::vector<List> m_lists;
        std::vector<Node> m_nodes;
        std::size_t m_mask = 0;
        int m_shift = 32;
        std::size_t m_used = 0; // slots
    };

    // The fingerprint of each window of a long question's words, in order; none for a short one.
    static const std::vector<std::uint32_t> &windows(const FoldedQuestion &question);
    // The ids the question must be compared with, into `candidates` (emptied first).
    void candidatesOf(const FoldedQuestion &question, std::vector<Id> &candidates) const;
    std::span<const std::uint32_t> wordsOf(Id id) const
    {
        return std::span(m_words).subspan(m_wordsAt[id], m_wordsAt[id + 1] - m_wordsAt[id]);
    }

    std::vector<std::uint64_t> m_keys; // of each question
    // Where each long question's words start in m_words; a short one keeps none.
    std::vector<std::size_t> m_wordsAt{0};
    // How many words each long question has (a short one none), apart from the above so that
    // the thousands of candidates a shared phrase names are told apart by length from a table
    // that stays in the cache.
    std::vector<std::uint32_t> m_lengths;
    std::vector<std::uint32_t> m_words;
    HashedIds m_byKey;
    HashedIds m_byFingerprint;
};
