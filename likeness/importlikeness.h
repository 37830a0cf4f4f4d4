// SPDX-License-Identifier: GPL-3.0-or-later
// What an import's questions are alike to (likeness/foldedquestion.h), wherever the base keeps
// its questions: the import's own questions are indexed once, and the base's lines and the asked
// questions are looked up among them, so that neither needs an index of its own.
#pragma once

#include "likeness/likenessindex.h"

#include <cstddef>
#include <optional>
#include <span>
#include <stop_token>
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
    // earlier one of the import where that one is judged too. Where `stop` is asked for, the
    // judging is given up (Stopped), here and in lookAtBase and lookAtAsked.
    ImportLikeness(std::span<const std::string> questions, const std::vector<bool> &judged,
                   std::stop_token stop = {});

    // The lines of the base, and the questions asked, in their stored forms. A million lines
    // are looked at on two threads where two can be had.
    void lookAtBase(std::span<const std::string_view> stored) { lookAt(stored, Where::Base); }
    void lookAtAsked(std::span<const std::string_view> stored) { lookAt(stored, Where::Asked); }

    // The twin that counts for a question: an asked one first (an import must not bring it
    // back), then one in the base, then an earlier one of the import; the first of each.
    Twin twinOf(std::size_t question) const;

private:
    struct Twins
    {
        std::optional<std::string> base;
        std::optional<std::string> asked;
        std::optional<std::size_t> earlier;
    };
    void lookAt(std::span<const std::string_view> stored, Where where);
    // (line, question) of each line of `stored` alike to a question of the import, in the
    // lines' order; lines are numbered from `first`.
    std::vector<std::pair<std::size_t, std::size_t>>
    twinsAmong(std::span<const std::string_view> stored, std::size_t first) const;

    std::stop_token m_stop;
    LikenessIndex m_index;
    std::vector<std::size_t> m_questionOf;          // of each id in the index
    std::unordered_map<std::size_t, Twins> m_twins; // few: most questions have none
};
