// SPDX-License-Identifier: GPL-3.0-or-later
#include "likeness/importlikeness.h"

ImportLikeness::ImportLikeness(std::span<const std::string> questions,
                               const std::vector<bool> &judged)
{
    for (std::size_t i = 0; i < questions.size(); ++i) {
        if (!judged[i])
            continue;
        m_folded.foldStored(questions[i]);
        m_index.twinsOf(m_folded, m_found);
        if (!m_found.empty())
            m_twins[i].earlier = m_questionOf[m_found.front()];
        m_index.add(m_folded);
        m_questionOf.push_back(i);
    }
}

void ImportLikeness::lookAt(std::string_view stored, Where where)
{
    if (m_index.size() == 0)
        return;
    m_folded.foldStored(stored);
    m_index.twinsOf(m_folded, m_found);
    for (const LikenessIndex::Id id : m_found) {
        Twins &twins = m_twins[m_questionOf[id]];
        std::optional<std::string> &twin = where == Where::Base ? twins.base : twins.asked;
        if (!twin)
            twin.emplace(stored);
    }
}

ImportLikeness::Twin ImportLikeness::twinOf(std::size_t question) const
{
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
