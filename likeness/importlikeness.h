// SPDX-License-Identifier: GPL-3.0-or-later
// What an import's questions are alike to (likeness/foldedquestion.h), wherever the base keeps
// its questions: the import's own questions are indexed once, and the base's lines and the asked
// questions are looked up among them, so that neither needs an index of its own.
#pragma once

#include "likeness/likenessindex.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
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
    // Lets go of the index once every twin that counts is known, the twins found staying: a
    // large import's index takes as much memory as its questions, and the base is written next.
    // Nothing is looked at after.
    void letGoOfIndex();

    // The twin that counts for a question: an asked one first (an import must not bring it
    // back), then one in the base, then an earlier one of the import; the first of each. Of a
    // likeness made while the import was read, only questions added are asked about, and an
    // earlier twin not added is one that a line of the base or an asked question equals, which
    // then comes first.
    Twin twinOf(std::size_t question) const;

private:
    friend class ImportLikenessFeed;
    struct Twins
    {
        std::optional<std::string> base;
        std::optional<std::string> asked;
        std::optional<std::size_t> earlier;
        // An earlier question of the import folded to the same text: whatever is alike to one
        // is alike to the other, and only that one is in the index.
        std::optional<std::size_t> sameAs;
    };
    // Takes questions in turn, each looked up and added while the next is folded: the memory its
    // lookups read is on its way meanwhile.
    class FoldAhead
    {
    public:
        // `fold` folds question number `question` into the FoldedQuestion it is given.
        template <typename Fold>
        void next(ImportLikeness &likeness, std::size_t question, Fold fold)
        {
            m_last ^= 1;
            fold(m_folded[m_last]);
            likeness.m_index.prefetch(m_folded[m_last]);
            if (m_waiting)
                likeness.take(*m_waiting, m_folded[m_last ^ 1]);
            m_waiting = question;
        }
        // Takes the last question folded.
        void finish(ImportLikeness &likeness)
        {
            if (m_waiting)
                likeness.take(*m_waiting, m_folded[m_last]);
            m_waiting.reset();
        }

    private:
        FoldedQuestion m_folded[2];
        int m_last = 0;
        std::optional<std::size_t> m_waiting;
    };
    explicit ImportLikeness(std::stop_token stop) : m_stop(std::move(stop)) {}
    // Looks the question up among those before it, and indexes it unless one folded to the
    // same text is there.
    void take(std::size_t question, const FoldedQuestion &folded);
    void lookAt(std::span<const std::string_view> stored, Where where);
    // (line, question) of each line of `stored` alike to a question of the import, in the
    // lines' order; lines are numbered from `first`.
    std::vector<std::pair<std::size_t, std::size_t>>
    twinsAmong(std::span<const std::string_view> stored, std::size_t first) const;

    std::stop_token m_stop;
    LikenessIndex m_index;
    std::vector<std::size_t> m_questionOf;          // of each id in the index
    std::unordered_map<std::size_t, Twins> m_twins; // few: most questions have none
    std::vector<LikenessIndex::Id> m_found;         // room kept from lookup to lookup
};

// Makes an import's likeness on a thread of its own while the import is read, so that the
// search among the import's own questions costs no time of its own: each question is handed over
// as it is taken, and folded and looked up among the earlier ones meanwhile. Where no thread can
// be had, the work is done in finish().
class ImportLikenessFeed
{
public:
    // `sourceBytes`: about how large the source is, for the room the index takes at once.
    explicit ImportLikenessFeed(std::size_t sourceBytes = 0);
    // Gives the work up where finish() was not reached (the import failed).
    ~ImportLikenessFeed();
    ImportLikenessFeed(const ImportLikenessFeed &) = delete;
    ImportLikenessFeed &operator=(const ImportLikenessFeed &) = delete;

    // The import's next question, readable (Windows-1251), in the order of its stored lines,
    // one for each; an empty one where a stored line is empty. Called on one thread only. Waits
    // where the thread lags far behind: what waits is a copy.
    void add(std::string_view readable);
    // The likeness, once every question handed over is looked at; judging it later heeds
    // `stop` (Stopped, here too). Called once.
    ImportLikeness finish(std::stop_token stop = {});

private:
    struct Batch
    {
        std::string bytes;
        std::vector<std::size_t> ends; // of each question in bytes
    };
    void hand(Batch &&batch);
    void work(std::stop_token stop);
    void lookAt(Batch &batch, const std::stop_token &stop);

    Batch m_filling;
    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::deque<Batch> m_waiting;
    // Batches looked at, for add() to fill again: their memory is not new for each.
    std::vector<Batch> m_spare;
    bool m_closed = false;
    std::exception_ptr m_failure;
    std::unique_ptr<ImportLikeness> m_likeness;
    std::size_t m_sourceBytes;
    std::size_t m_taken = 0; // questions looked at, by the thread
    ImportLikeness::FoldAhead m_ahead;
    std::jthread m_thread; // last: started once the rest is made
};
