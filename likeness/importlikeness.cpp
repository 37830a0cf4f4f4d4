// SPDX-License-Identifier: GPL-3.0-or-later
#include "likeness/importlikeness.h"

ImportLikeness::ImportLikeness(std::span<const std::string> questions,
                               const std::vector<bool> &judged)
{
    std::size_t count = 0;
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < questions.size(); ++i) {
        count += judged[i];
        bytes += judged[i] ? questions[i].size() : 0;
    }
    m_index.reserve(count, bytes);
    // Each question is looked up among those before it, and added, while the next is folded.
    const auto settleQuestion = [&](const FoldedQuestion &folded, std::size_t i) {
        m_index.twinsOf(folded, m_found);
        if (!m_found.empty())
            m_twins[i].earlier = m_questionOf[m_found.front()];
        m_index.add(folded);
        m_questionOf.push_back(i);
    };
    std::optional<std::size_t> waiting;
    for (std::size_t i = 0; i < questions.size(); ++i) {
        if (!judged[i])
            continue;
        m_last ^= 1;
        m_folded[m_last].foldStored(questions[i]);
        m_index.prefetch(m_folded[m_last]);
        if (waiting)
            settleQuestion(m_folded[m_last ^ 1], *waiting);
        waiting = i;
    }
    if (waiting)
        settleQuestion(m_folded[m_last], *waiting);
}

void ImportLikeness::lookAt(std::string_view stored, Where where)
{
    if (m_index.size() == 0)
        return;
    m_last ^= 1;
    m_folded[m_last].foldStored(stored);
    m_index.prefetch(m_folded[m_last]);
    settle(m_folded[m_last ^ 1]);
    m_waiting = true;
    m_waitingLine.assign(stored);
    m_waitingWhere = where;
}

void ImportLikeness::settle(const FoldedQuestion &waiting)
{
    if (!m_waiting)
        return;
    m_waiting = false;
    m_index.twinsOf(waiting, m_found);
    for (const LikenessIndex::Id id : m_found) {
        Twins &twins = m_twins[m_questionOf[id]];
        std::optional<std::string> &twin = m_waitingWhere == Where::Base ? twins.base : twins.asked;
        if (!twin)
            twin.emplace(m_waitingLine);
    }
}

ImportLikeness::Twin ImportLikeness::twinOf(std::size_t question)
{
    // The last line looked at is still waiting.
    settle(m_folded[m_last]);
    const auto found = m_twins.find(question);
    if (found == m_twins.end())
        return {};
    const Twins &twins = found->second;
    if (twins.asked)
        return {Where::Asked, *twins.asked, 0};
    if (twins.base)
        return {Where::Base, *twins.base, 0};
    if (twins.earlier)
        return {Where::Import, {}, *twins.earlier};
    return {};
}
