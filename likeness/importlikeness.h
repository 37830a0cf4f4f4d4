// SPDX-License-Identifier: GPL-3.0-or-later
// What an import's questions are alike to (likeness/foldedquestion.h), wherever the base keeps
// its questions: the import's own questions are indexed once, and the base's lines and the asked
// questions pass by them one at a time, so that neither needs an index of its own.
#pragma once

#include "likeness/likenessindex.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class ImportLikeness
{
public:
    enum class Where { Nowhere, Base, Asked, Import };
    struct Twin
    {
        Where where = Where::Nowhere;
        std::string line;        // Base, Asked: the twin's stored line
        std::size_t earlier = 0; // Import: the twin's index among the import's questions
    };

    // `questions` are the import's stored lines, in order; twins are looked for where `judged`
    // holds, the questions that nothing equal byte for byte keeps out. A question is alike to an
    // earlier one of the import where that one is judged too.
    ImportLikeness(std::span<const std::string> questions, const std::vector<bool> &judged);

    // A line of the base, and a question asked, in their stored forms.
    void lookAtBase(std::string_view stored) { lookAt(stored, Where::Base); }
    void lookAtAsked(std::string_view stored) { lookAt(stored, Where::Asked); }

    // The twin that counts for a question, once every line is looked at: an asked one first
    // (an import must not bring it back), then one in the base, then an earlier one of the
    // import; the first seen of each.
    Twin twinOf(std::size_t question);

private:
    struct Twins
    {
        std::optional<std::string> base;
        std::optional<std::string> asked;
        std::optional<std::size_t> earlier;
    };
    void lookAt(std::string_view stored, Where where);
    // Looks up the line waiting, folded as `waiting`.
    void settle(const FoldedQuestion &waiting);

    LikenessIndex m_index;
    std::vector<std::size_t> m_questionOf; // of each id in the index
    std::unordered_map<std::size_t, Twins> m_twins; // few: most questions have none
    std::vector<LikenessIndex::Id> m_found;
    // Each line is looked up while the next one is folded, so that the memory its lookups read
    // is on its way meanwhile: the line folded last, and the one before it still to look up.
    FoldedQuestion m_folded[2];
    int m_last = 0;
    bool m_waiting = false;
    std::string m_waitingLine;
    Where m_waitingWhere = Where::Nowhere;
};
