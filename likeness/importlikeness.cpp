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
// A feed hands its questions over in batches of about so many bytes, and waits where so many
// batches wait for the thread.
constexpr std::size_t batchBytes = std::size_t(1) << 20;
constexpr std::size_t batchesWaitingAtMost = 8;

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
    FoldAhead ahead;
    for (std::size_t i = 0; i < questions.size(); ++i) {
        if (i % betweenLooks == 0)
            stopIfAsked(m_stop);
        if (judged[i])
            ahead.next(*this, i, [&](FoldedQuestion &folded) { folded.foldStored(questions[i]); });
    }
    ahead.finish(*this);
}

void ImportLikeness::take(std::size_t question, const FoldedQuestion &folded)
{
    m_index.twinsOf(folded, m_found);
    if (!m_found.empty()) {
        Twins &twins = m_twins[question];
        twins.earlier = m_questionOf[m_found.front()];
        for (const LikenessIndex::Id id : m_found)
            if (m_index.keyOf(id) == folded.key()) {
                twins.sameAs = m_questionOf[id];
                return;
            }
    }
    m_index.add(folded);
    m_questionOf.push_back(question);
}

void ImportLikeness::letGoOfIndex()
{
    m_index = LikenessIndex();
    std::vector<std::size_t>().swap(m_questionOf);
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
    // Of a question folded like an earlier one, only that one was looked for in the base.
    const auto same = twins.sameAs ? m_twins.find(*twins.sameAs) : m_twins.end();
    const Twins *looked = same != m_twins.end() ? &same->second : &twins;
    if (looked->asked)
        return {Where::Asked, *looked->asked, 0};
    if (looked->base)
        return {Where::Base, *looked->base, 0};
    if (twins.earlier)
        return {Where::Import, {}, *twins.earlier};
    return {};
}

ImportLikenessFeed::ImportLikenessFeed(std::size_t sourceBytes)
    : m_likeness(new ImportLikeness(std::stop_token())), m_sourceBytes(sourceBytes)
{
    m_filling.bytes.reserve(batchBytes);
    try {
        m_thread = std::jthread([this](std::stop_token stop) { work(std::move(stop)); });
    } catch (const std::system_error &) {
        // No thread: finish() does the work.
    }
}

ImportLikenessFeed::~ImportLikenessFeed()
{
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
}

void ImportLikenessFeed::add(std::string_view readable)
{
    m_filling.bytes.append(readable);
    m_filling.ends.push_back(m_filling.bytes.size());
    if (m_filling.bytes.size() >= batchBytes)
        hand(std::move(m_filling));
}

void ImportLikenessFeed::hand(Batch &&batch)
{
    if (!m_thread.joinable()) {
        m_waiting.push_back(std::move(batch));
    } else {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_waiting.size() < batchesWaitingAtMost || m_failure; });
        if (!m_failure) // else said by finish()
            m_waiting.push_back(std::move(batch));
        m_changed.notify_all();
        if (!m_spare.empty()) {
            m_filling = std::move(m_spare.back());
            m_spare.pop_back();
        }
    }
    m_filling.bytes.clear();
    m_filling.ends.clear();
    m_filling.bytes.reserve(batchBytes);
}

void ImportLikenessFeed::work(std::stop_token stop)
{
    try {
        bool roomMade = false;
        for (;;) {
            Batch batch;
            {
                std::unique_lock lock(m_mutex);
                if (!m_changed.wait(lock, stop, [&] { return !m_waiting.empty() || m_closed; }))
                    return; // given up
                if (m_waiting.empty())
                    break; // closed, and all looked at
                batch = std::move(m_waiting.front());
                m_waiting.pop_front();
                m_changed.notify_all();
            }
            // The questions of an export take about three fifths of its bytes, about 400 bytes
            // each of it. The index takes that room once questions come, on this thread: not
            // while the source's encoding is told, nor in the reading's time.
            if (!roomMade && m_sourceBytes > 0)
                m_likeness->m_index.reserve(m_sourceBytes / 400, m_sourceBytes / 5 * 3);
            roomMade = true;
            lookAt(batch, stop);
            const std::lock_guard lock(m_mutex);
            m_spare.push_back(std::move(batch));
        }
        m_ahead.finish(*m_likeness);
    } catch (...) {
        const std::lock_guard lock(m_mutex);
        m_failure = std::current_exception();
        m_changed.notify_all();
    }
}

void ImportLikenessFeed::lookAt(Batch &batch, const std::stop_token &stop)
{
    std::size_t start = 0;
    for (const std::size_t end : batch.ends) {
        if (m_taken % betweenLooks == 0)
            stopIfAsked(stop);
        m_ahead.next(*m_likeness, m_taken++, [&](FoldedQuestion &folded) {
            folded.foldReadable(std::string_view(batch.bytes).substr(start, end - start));
        });
        start = end;
    }
}

ImportLikeness ImportLikenessFeed::finish(std::stop_token stop)
{
    if (!m_filling.ends.empty())
        hand(std::move(m_filling));
    m_filling = Batch();
    if (m_thread.joinable()) {
        {
            const std::lock_guard lock(m_mutex);
            m_closed = true;
            m_changed.notify_all();
        }
        // The caller's stop gives the thread's work up too.
        const std::stop_callback giveUp(stop, [this] { m_thread.request_stop(); });
        m_thread.join();
        m_spare.clear();
        if (m_failure)
            std::rethrow_exception(m_failure);
        stopIfAsked(stop);
    } else {
        for (Batch &batch : m_waiting)
            lookAt(batch, stop);
        m_waiting.clear();
        m_ahead.finish(*m_likeness);
    }
    m_likeness->m_stop = std::move(stop);
    return std::move(*m_likeness);
}
