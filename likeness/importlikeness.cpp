// SPDX-License-Identifier: GPL-3.0-or-later
#include "likeness/importlikeness.h"

#include "lines/stopping.h"

#include <future>
#include <system_error>

namespace {

// Fewer lines than this are looked at on one thread: a thread costs more than they do.
constexpr std::size_t linesWorthAThread = 20'000;
// How many questions or lines are judged between two looks at the stop token.
constexpr std::size_t betweenLooks = 4096;

} // namespace

ImportLikeness::ImportLikeness(std::span<const std::string> questions,
                               const std::vector<bool> &judged, std::stop_token stop)
    : m_stop(std::move(stop))
{
    std::size_t count = 0;
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < questions.size(); ++i) {
        count += judged[i];
        bytes += judged[i] ? questions[i].size() : 0;
    }
    m_index.reserve(count, bytes);
    // Each question is looked up among those before it, and added, while the next is folded:
    // the memory its lookups read is on its way meanwhile.
    FoldedQuestion folded[2];
    int last = 0;
    std::vector<LikenessIndex::Id> found;
    const auto settle = [&](const FoldedQuestion &question, std::size_t i) {
        m_index.twinsOf(question, found);
        if (!found.empty())
            m_twins[i].earlier = m_questionOf[found.front()];
        m_index.add(question);
        m_questionOf.push_back(i);
    };
    std::optional<std::size_t> waiting;
    for (std::size_t i = 0; i < questions.size(); ++i) {
        if (i % betweenLooks == 0)
            stopIfAsked(m_stop);
        if (!judged[i])
            continue;
        last ^= 1;
        folded[last].foldStored(questions[i]);
        m_index.prefetch(folded[last]);
        if (waiting)
            settle(folded[last ^ 1], *waiting);
        waiting = i;
    }
    if (waiting)
        settle(folded[last], *waiting);
}

std::vector<std::pair<std::size_t, std::size_t>>
ImportLikeness::twinsAmong(std::span<const std::string_view> stored, std::size_t first) const
{
    std::vector<std::pair<std::size_t, std::size_t>> twins;
    FoldedQuestion folded[2];
    std::vector<LikenessIndex::Id> found;
    const auto settle = [&](const FoldedQuestion &line, std::size_t at) {
        m_index.twinsOf(line, found);
        for (const LikenessIndex::Id id : found)
            twins.emplace_back(first + at, m_questionOf[id]);
    };
    // As above: each line is looked up while the next is folded.
    for (std::size_t at = 0; at < stored.size(); ++at) {
        if (at % betweenLooks == 0)
            stopIfAsked(m_stop);
        folded[at % 2].foldStored(stored[at]);
        m_index.prefetch(folded[at % 2]);
        if (at > 0)
            settle(folded[(at - 1) % 2], at - 1);
    }
    if (!stored.empty())
        settle(folded[(stored.size() - 1) % 2], stored.size() - 1);
    return twins;
}

void ImportLikeness::lookAt(std::span<const std::string_view> stored, Where where)
{
    if (m_index.size() == 0 || stored.empty())
        return;
    // The index is only read now: the second half of the lines is looked at on a thread of its
    // own, where one can be had.
    const std::size_t half = stored.size() < linesWorthAThread ? stored.size() : stored.size() / 2;
    const auto secondHalf = [&] { return twinsAmong(stored.subspan(half), half); };
    std::future<std::vector<std::pair<std::size_t, std::size_t>>> second;
    try {
        second = std::async(std::launch::async, secondHalf);
    } catch (const std::system_error &) {
        second = std::async(std::launch::deferred, secondHalf);
    }
    std::vector<std::pair<std::size_t, std::size_t>> twins = twinsAmong(stored.first(half), 0);
    const std::vector<std::pair<std::size_t, std::size_t>> more = second.get();
    twins.insert(twins.end(), more.begin(), more.end());
    // The first line alike to a question is its twin.
    for (const auto &[line, question] : twins) {
        Twins &found = m_twins[question];
        std::optional<std::string> &twin = where == Where::Base ? found.base : found.asked;
        if (!twin)
            twin.emplace(stored[line]);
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
