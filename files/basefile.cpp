// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/basefile.h"

#include "files/linefingerprints.h"
#include "files/savefile.h"
#include "files/writing.h"
#include "lines/failures.h"
#include "lines/memorylinelist.h"
#include "lines/stopping.h"
#include "lines/textstore.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <future>
#include <memory_resource>
#include <system_error>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace {

// The base's lines as a transaction's change sees them: every line taken out or put in is
// noted, so that the change's history event names them, and the copies this window took out are
// known. They go to the window only once the change is written.
template <typename Counts> class CountingLines final : public LineList
{
public:
    explicit CountingLines(MemoryLineList &lines) : m_lines(lines) {}

    std::vector<Line> &takenOut() { return m_takenOut; }
    const std::vector<Line> &putIn() const { return m_putIn; }
    std::vector<Line> &putIn() { return m_putIn; }
    // Copies of each line taken out: removed, or replaced by another text.
    const Counts &taken() const { return m_taken; }
    // What replacing put in, besides the lines appended.
    const std::vector<Line> &replacedIn() const { return m_replacedIn; }

    int count() const override { return m_lines.count(); }
    Line line(int i) const override { return m_lines.line(i); }
    void replace(int i, const Line &text) override
    {
        if (i < 0 || i >= count())
            return;
        ++m_taken[m_lines.line(i)];
        m_replacedIn.push_back(text);
        m_lines.replace(i, text);
    }
    void append(const Line &text) override
    {
        m_putIn.push_back(text);
        m_lines.append(text);
    }
    void appendMoved(Line &&text) override
    {
        m_lines.append(text);
        m_putIn.push_back(std::move(text));
    }
    void remove(int i) override
    {
        if (i < 0 || i >= count())
            return;
        m_takenOut.push_back(m_lines.line(i));
        ++m_taken[m_takenOut.back()];
        m_lines.remove(i);
    }
    bool hasFinalBreak() const override { return m_lines.hasFinalBreak(); }
    void writeText(const TextWriter &write) const override { m_lines.writeText(write); }
    void load(std::string bytes) override { m_lines.load(std::move(bytes)); }

private:
    MemoryLineList &m_lines;
    Counts m_taken;
    std::vector<Line> m_takenOut;
    std::vector<Line> m_putIn;
    std::vector<Line> m_replacedIn;
};

struct stat statOf(int fd)
{
    struct stat info = {};
    if (::fstat(fd, &info) != 0)
        throw EReadError(errno);
    return info;
}

// The bytes of the open base; refuses what start-up refuses.
TextStore readOpenBase(int fd, const struct stat &info, const std::string &path)
{
    if ((info.st_mode & 0444) == 0)
        throw EFOpenError(path);
    TextStore bytes;
    readToEnd(fd, bytes);
    if (std::memchr(bytes.data(), '\0', bytes.size()) != nullptr)
        throw EFOpenError(path);
    return bytes;
}

void throwUnlessLocked(const LockedFile &file, const std::string &path)
{
    switch (file.outcome()) {
    case LockedFile::Outcome::Locked:
        return;
    case LockedFile::Outcome::Busy:
        throw EBaseBusy(path);
    case LockedFile::Outcome::GivenUp:
        throw EBaseWaitGivenUp(path);
    case LockedFile::Outcome::Missing:
    case LockedFile::Outcome::Refused:
        break;
    }
    throw EFOpenError(path, file.error());
}

// Whether a write to the file in the same tick of the file system's clock as its last one would
// leave its stamp as it is, now that the stamp was taken: then only its content tells. A file
// system that keeps whole seconds (ext2 and ext3 with small inodes, FAT, some network shares)
// has ticks of up to two seconds; the others stamp with the kernel's tick, a few milliseconds.
bool stampIsRacy(const FileStamp &stamp)
{
    struct timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t nowNs = std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    const bool wholeSeconds = stamp.modifiedNs % 1'000'000'000 == 0;
    const std::int64_t tick = wholeSeconds ? 2'000'000'000 : 20'000'000;
    return nowNs - stamp.modifiedNs < tick;
}

// The same questions, in any order: a draw records them in the order it took them from the base.
bool sameQuestions(std::vector<Line> a, std::vector<Line> b)
{
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

} // namespace

std::string resolveBaseFileName()
{
    // A current folder that another program deleted has no path: the name stays as it is, and
    // opening it fails as for any base that is not there.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::string(BaseFileShortName) : (folder / BaseFileShortName).string();
}

void BaseFile::load(const std::string &path, const LockWait &wait, Use use)
{
    m_path = path;
    m_history = HistoryFile(historyPathFor(path));
    std::optional<LockedFile> file;
    lock(file, Purpose::Read, wait);
    // The history is read while the base is: after some seasons both are large. Where no thread
    // can be had, it is read after the base.
    const auto readHistory = [this] { takeInHistory(); };
    std::future<void> history;
    try {
        history = std::async(std::launch::async, readHistory);
    } catch (const std::system_error &) {
        history = std::async(std::launch::deferred, readHistory);
    }
    m_seen = readInto(m_lines, *file);
    m_seenRacily = stampIsRacy(*m_seen);
    m_loaded = true;
    try {
        history.get();
        // Made at once, so that a host sees it beside the base, and a folder where it cannot be
        // made is known before the first draw.
        // A base that may not be written gets none: nothing will be drawn from it.
        const bool writable =
            (file->info().st_mode & 0222) != 0 && ::access(file->target().c_str(), W_OK) == 0;
        if (use == Use::Change && writable && !std::filesystem::exists(m_history.path()))
            m_history.create();
    } catch (const Exception &failure) {
        noteHistoryProblem(failure);
    }
    m_askedCopiesUnwritten = leaveOutAsked(m_lines);
    m_unwritten = m_askedCopiesUnwritten > 0;
    m_newlyAsked.clear();
    m_askedStartedOver = false;
}

void BaseFile::noteHistoryProblem(const Exception &failure)
{
    m_historyProblem = withReason(m_history.path(), failureReason(failure, Language::English));
    m_historyProblemRussian =
        withReason(m_history.path(), failureReason(failure, Language::Russian));
}

std::string BaseFile::historyProblem(Language language) const
{
    return language == Language::Russian ? m_historyProblemRussian : m_historyProblem;
}

void BaseFile::takeIn(const LockWait &wait)
{
    if (!m_loaded)
        return;
    std::optional<LockedFile> file;
    if (lock(file, Purpose::Read, wait))
        takeInUnderLock(*file);
}

void BaseFile::takeInUnderLock(const LockedFile &file)
{
    m_unwritten = takeInIfChanged(file) || m_unwritten;
}

void BaseFile::removeAbandonedFiles(const LockedFile &file) const
{
    // The history's too: a window killed while it made a missing history left one beside it.
    ::removeAbandonedFiles({file.target(), m_history.path()});
}

void BaseFile::checkHistoryRecords()
{
    if (!m_historyProblem.empty())
        return; // none is kept: said at start-up, or when it became so
    if (const std::optional<HistoryDamage> &damage = m_history.damage())
        throw EHistoryDamaged(m_history.path(), damage->line, damage->noHistory);
    if (!m_historyNotice.empty()) {
        const std::string notice = std::move(m_historyNotice);
        m_historyNotice.clear();
        throw Exception(notice);
    }
}

std::vector<Line> BaseFile::change(const std::function<void(LineList &base)> &edit,
                                   const LockWait &wait)
{
    return transact(edit, HistoryKind::Return, wait);
}

std::vector<Line> BaseFile::transact(const std::function<void(LineList &base)> &edit,
                                     HistoryKind putInKind, const LockWait &wait,
                                     const std::string &returns)
{
    if (!m_loaded)
        throw EFOpenError(m_path);
    std::optional<LockedFile> file;
    try {
        lock(file, Purpose::Change, wait);
    } catch (const EFCreateError &failure) {
        throw EBaseNotWritten(m_path, m_path, failure);
    } catch (const EWriteError &failure) {
        throw EBaseNotWritten(m_path, m_path, failure);
    }
    takeInUnderLock(*file);
    checkHistoryRecords();
    removeAbandonedFiles(*file);

    m_lastEventId.clear();
    CountingLines<Counts> counted(m_lines);
    m_lines.markChange();
    std::optional<HistoryEvent> event;
    bool putInRecorded = false; // the lines put in were moved into the event
    bool rolledBack = false;
    try {
        edit(counted);
        const bool drawn = !counted.takenOut().empty();
        if (!drawn && counted.putIn().empty() && !m_unwritten) {
            m_lines.keepChange();
            return {};
        }
        // Empty lines are no questions: they are drawn and returned, but never recorded.
        std::vector<Line> &changed = drawn ? counted.takenOut() : counted.putIn();
        // Lines put in, all of them questions, are the event's as they are: an import's are
        // not copied once more.
        putInRecorded = !drawn && m_historyProblem.empty() && !changed.empty() &&
                        std::none_of(changed.begin(), changed.end(),
                                     [](const Line &line) { return line.empty(); });
        std::vector<Line> questions;
        if (putInRecorded)
            questions = std::move(changed);
        else
            for (const Line &line : changed)
                if (!line.empty())
                    questions.push_back(line);
        if (m_historyProblem.empty() && !questions.empty())
            event = eventOfNow(
                drawn ? HistoryKind::Draw : putInKind, drawn ? questions : std::move(questions),
                !drawn && putInKind == HistoryKind::Return ? returns : std::string());
        // A question drawn is asked, every copy of it: the others leave the base with it.
        if (event && drawn)
            leaveOutAsked(m_lines, &questions, true);

        PreparedFile prepared = PreparedFile::replacing(m_path, *file, text());
        // The history is the commit point. A draw is recorded before the base loses its
        // questions, so that a kill between the two leaves them asked (the next transaction
        // takes them out of the base); a return after the base has them back, so that a kill
        // between leaves them asked still (the next transaction takes them out again). An import
        // is recorded as a return is: a kill between leaves the questions added, unrecorded.
        if (event && drawn)
            appendToHistory(*event);
        try {
            m_seen = prepared.commit();
        } catch (...) {
            if (event && drawn)
                m_history.undoLastAppend();
            throw;
        }
        m_seenRacily = stampIsRacy(*m_seen);
        if (event && !drawn) {
            try {
                appendToHistory(*event);
            } catch (const Exception &failure) {
                // The base has them back, the history not: the base is put back as it was. Where
                // even that fails, the history still holds them as asked, and the next look
                // leaves them out again.
                m_lines.rollBack();
                rolledBack = true;
                try {
                    m_seen = replaceLockedFile(m_path, *file, text());
                    m_seenRacily = stampIsRacy(*m_seen);
                } catch (const Exception &) {
                    m_seen.reset();
                }
                throw;
            }
        }
    } catch (const EBaseNotWritten &) {
        if (!rolledBack)
            m_lines.rollBack();
        throw;
    } catch (const Exception &failure) {
        m_lines.rollBack();
        throw EBaseNotWritten(m_path, m_path, failure);
    }
    m_lines.keepChange();
    m_unwritten = false;
    m_askedCopiesUnwritten = 0;
    noteTaken(counted.taken(), putInRecorded ? event->questions : counted.putIn(),
              counted.replacedIn());
    m_lastEventId = event ? event->id : std::string();
    if (event)
        m_asked.apply(*event, std::uint32_t(m_history.eventCount() - 1));
    return std::move(counted.takenOut());
}

void BaseFile::appendToHistory(HistoryEvent &event)
{
    try {
        event.id = m_history.append(event);
    } catch (const Exception &failure) {
        // The message names the file that failed: a history that cannot be written is no base
        // that cannot be.
        throw EBaseNotWritten(m_path, m_history.path(), failure);
    }
}

void BaseFile::noteTaken(Counts takenNow, const std::vector<Line> &putIn,
                         const std::vector<Line> &replacedIn)
{
    // A line put in settles a copy taken out, by this change first; one put in beyond what this
    // window took (an import, a return of another window's draw) leaves nothing owed, so that a
    // later draw of it here counts in full.
    const auto settle = [&](const Line &line) {
        for (Counts *counts : {&takenNow, &m_taken}) {
            const auto found = counts->find(std::string_view(line));
            if (found != counts->end()) {
                if (--found->second == 0)
                    counts->erase(found);
                return;
            }
        }
    };
    if (!takenNow.empty() || !m_taken.empty()) {
        for (const Line &line : putIn)
            settle(line);
        for (const Line &line : replacedIn)
            settle(line);
    }
    for (auto &[line, taken] : takenNow)
        m_taken[line] += taken;
}

void BaseFile::giveBack(const std::vector<Line> &lines, const LockWait &wait,
                        const std::string &drawId)
{
    // Where a history is kept, what was returned meanwhile (from the history, in any window) is
    // back already, and must not come back twice; with the draw known, what a later draw holds
    // stays with that draw.
    if (m_historyProblem.empty()) {
        if (!drawId.empty()) {
            std::vector<Line> questions;
            for (const Line &line : lines)
                if (!line.empty())
                    questions.push_back(line);
            if (!questions.empty())
                returnDraw(drawId, &questions, wait);
        } else {
            returnAsked(lines, wait);
        }
        return;
    }
    change(
        [&](LineList &base) {
            for (const Line &line : lines)
                base.append(line);
        },
        wait);
}

std::vector<bool> BaseFile::takeBack(const std::vector<Line> &lines, const LockWait &wait)
{
    std::vector<bool> taken(lines.size(), false);
    change(
        [&](LineList &base) {
            std::fill(taken.begin(), taken.end(), false);
            // One pass over the base finds a copy for each line, the first copies first.
            std::unordered_map<std::string_view, std::vector<std::size_t>> wanted;
            for (std::size_t i = 0; i < lines.size(); ++i)
                wanted[lines[i]].push_back(i);
            std::vector<std::pair<int, std::size_t>> found; // rank in the base, index in lines
            int rank = 0;
            m_lines.forEachLine([&](std::string_view line) {
                const auto match = wanted.find(line);
                if (match != wanted.end() && !match->second.empty()) {
                    found.emplace_back(rank, match->second.front());
                    match->second.erase(match->second.begin());
                }
                ++rank;
            });
            std::sort(found.rbegin(), found.rend());
            for (const auto &[at, index] : found) {
                base.remove(at);
                taken[index] = true;
            }
        },
        wait);
    return taken;
}

BaseFile::AdditionCounts BaseFile::countAdditions(const std::vector<Addition> &additions)
{
    AdditionCounts counts;
    for (const Addition addition : additions) {
        counts.added += addition == Addition::Added;
        counts.inBase += addition == Addition::InBase || addition == Addition::Repeated;
        counts.asked += addition == Addition::Asked;
    }
    return counts;
}

BaseFile::DrawReturn BaseFile::returnDraw(const std::string &drawId,
                                          const std::vector<Line> *expected, const LockWait &wait)
{
    DrawReturn outcome;
    transact(
        [&](LineList &base) {
            outcome = {};
            // Judged under the lock, over every event others recorded since.
            const std::optional<std::uint32_t> ordinal = m_history.ordinalOf(drawId);
            if (!ordinal || m_history.kindAt(*ordinal) != HistoryKind::Draw)
                return;
            const HistoryEvent draw = m_history.eventAt(*ordinal);
            if (expected != nullptr && !sameQuestions(draw.questions, *expected))
                return; // another event now has that id: a history replaced meanwhile
            outcome.found = true;
            // In the order the caller knows them (an undo gives them back as the quiz took
            // them), or else as the draw recorded them.
            const std::vector<Line> &questions = expected ? *expected : draw.questions;
            outcome.returned.assign(questions.size(), false);
            std::unordered_map<std::string_view, int> goingBack;
            std::optional<std::uint32_t> latestDraw;
            for (std::size_t i = 0; i < questions.size(); ++i) {
                const std::string_view question = questions[i];
                const std::optional<std::uint32_t> last = m_asked.lastTouch(question);
                if (last && *last == *ordinal &&
                    goingBack[question] < m_asked.timesAsked(question)) {
                    ++goingBack[question];
                    base.append(questions[i]);
                    outcome.returned[i] = true;
                } else if (last && m_history.kindAt(*last) == HistoryKind::Draw &&
                           *last != *ordinal) {
                    ++outcome.drawnAgain;
                    latestDraw = std::max(latestDraw.value_or(0), *last);
                } else {
                    ++outcome.returnedAlready;
                }
            }
            if (latestDraw)
                outcome.drawnAgainAt = m_history.eventAt(*latestDraw).time;
        },
        HistoryKind::Return, wait, drawId);
    return outcome;
}

std::vector<bool> BaseFile::returnAsked(const std::vector<Line> &questions, const LockWait &wait)
{
    std::vector<bool> returned(questions.size(), false);
    change(
        [&](LineList &base) {
            // Each copy asked goes back once: a question drawn twice and returned once is asked
            // still, and goes back once more.
            std::unordered_map<std::string_view, int> goingBack;
            std::fill(returned.begin(), returned.end(), false);
            for (std::size_t i = 0; i < questions.size(); ++i) {
                const std::string_view question = questions[i];
                if (question.empty() || goingBack[question] >= m_asked.timesAsked(question))
                    continue;
                ++goingBack[question];
                base.append(questions[i]);
                returned[i] = true;
            }
        },
        wait);
    return returned;
}

std::vector<BaseFile::Addition> BaseFile::additionsOf(const std::vector<Line> &questions,
                                                      Alike alike, std::vector<AlikeTwin> *twins,
                                                      const std::stop_token &stop,
                                                      ImportLikeness *likeness) const
{
    if (twins != nullptr)
        twins->clear();
    std::vector<Addition> additions(questions.size(), Addition::Added);
    if (!judgeEqual(questions, additions, stop))
        return additions;
    if (alike == Alike::KeptOut)
        keepOutAlike(questions, additions, twins, stop, likeness);
    return additions;
}

bool BaseFile::judgeEqual(const std::vector<Line> &questions, std::vector<Addition> &additions,
                          const std::stop_token &stop) const
{
    // Of each question, in `questions`. Its nodes come from one arena, let go in a few pieces: a
    // judging of millions given up (the preview cancelled) must not spend long freeing them. It
    // is let go before alike questions are looked for, whose index takes the most memory.
    std::pmr::monotonic_buffer_resource arena;
    std::pmr::unordered_map<std::string_view, std::size_t> first(&arena);
    first.reserve(questions.size());
    LineFingerprints fingerprints;
    for (std::size_t i = 0; i < questions.size(); ++i) {
        if (i % 4096 == 0)
            stopIfAsked(stop);
        if (m_asked.isAsked(questions[i]))
            additions[i] = Addition::Asked;
        else if (!first.emplace(questions[i], i).second)
            additions[i] = Addition::Repeated;
        else
            fingerprints.add(questions[i]);
    }
    if (first.empty())
        return false;
    std::size_t looked = 0;
    m_lines.forEachLine([&](std::string_view line) {
        if (++looked % 65536 == 0)
            stopIfAsked(stop);
        if (!fingerprints.mayHold(line))
            return;
        const auto found = first.find(line);
        if (found != first.end())
            additions[found->second] = Addition::InBase;
    });
    return true;
}

std::vector<BaseFile::Addition> BaseFile::addQuestions(const std::vector<Line> &questions,
                                                       const LockWait &wait, Alike alike,
                                                       std::vector<AlikeTwin> *twins,
                                                       int *askedCopiesTakenOut,
                                                       ImportLikeness *likeness)
{
    return addQuestions(questions, nullptr, wait, alike, twins, askedCopiesTakenOut, likeness);
}

std::vector<BaseFile::Addition> BaseFile::addQuestions(std::vector<Line> &&questions,
                                                       const LockWait &wait, Alike alike,
                                                       std::vector<AlikeTwin> *twins,
                                                       int *askedCopiesTakenOut,
                                                       ImportLikeness *likeness)
{
    return addQuestions(questions, &questions, wait, alike, twins, askedCopiesTakenOut, likeness);
}

std::vector<BaseFile::Addition>
BaseFile::addQuestions(const std::vector<Line> &questions, std::vector<Line> *given,
                       const LockWait &wait, Alike alike, std::vector<AlikeTwin> *twins,
                       int *askedCopiesTakenOut, ImportLikeness *likeness)
{
    std::vector<Addition> additions;
    int askedCopies = 0;
    transact(
        [&](LineList &base) {
            // Judged under the lock, over what others wrote since this window last looked.
            askedCopies = m_askedCopiesUnwritten;
            additions = additionsOf(questions, alike, twins, {}, likeness);
            // Each line is judged before any goes: the twins listed are copies of their own.
            for (std::size_t i = 0; i < questions.size(); ++i) {
                if (additions[i] != Addition::Added || questions[i].empty())
                    continue;
                if (given != nullptr)
                    base.appendMoved(std::move((*given)[i]));
                else
                    base.append(questions[i]);
            }
        },
        HistoryKind::Import, wait);
    // Written where the transaction wrote the base; a transaction that changed nothing wrote
    // nothing, and the copies are in the file still.
    if (askedCopiesTakenOut != nullptr)
        *askedCopiesTakenOut = m_askedCopiesUnwritten == 0 ? askedCopies : 0;
    return additions;
}

void BaseFile::writeBack(const LockWait &wait)
{
    if (!m_loaded)
        return;
    std::optional<LockedFile> file;
    try {
        if (!lock(file, Purpose::WriteBack, wait))
            return; // made anew from the lines held: nothing more to write
        takeInUnderLock(*file);
        removeAbandonedFiles(*file);
    } catch (const EFOpenError &failure) {
        // A file that is no base now is neither taken in nor replaced: it fails as one that
        // cannot be rewritten.
        throw EFCreateError(m_path, failure.systemError());
    }
    if (!m_unwritten)
        return; // the file holds what the window holds
    m_seen = replaceLockedFile(m_path, *file, text());
    m_seenRacily = stampIsRacy(*m_seen);
    m_unwritten = false;
    m_askedCopiesUnwritten = 0;
}

std::optional<LockedFile> &BaseFile::lock(std::optional<LockedFile> &file, Purpose purpose,
                                          const LockWait &wait)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        file.emplace(m_path, wait);
        if (file->outcome() != LockedFile::Outcome::Missing)
            break;
        if (purpose == Purpose::Read) {
            if (!m_loaded)
                break;
            // Nothing to take in: the lines held stand, and the next write makes the file anew.
            file.reset();
            return file;
        }
        // Deleted while the window was open: made anew from the lines held, unless another
        // window makes it first, and then that one is locked.
        if (recreate() && purpose == Purpose::WriteBack) {
            file.reset(); // written back by the making
            return file;
        }
    }
    throwUnlessLocked(*file, m_path);
    return file;
}

bool BaseFile::recreate()
{
    const std::optional<FileStamp> made = createFileIfAbsent(m_path, text());
    if (made) {
        m_seen = *made;
        m_seenRacily = stampIsRacy(*m_seen);
        m_unwritten = false;
        m_askedCopiesUnwritten = 0;
    }
    return made.has_value();
}

bool BaseFile::takeInHistory()
{
    if (!m_historyProblem.empty())
        return false;
    bool more = false;
    m_history.takeIn(
        [&] {
            m_asked.clear();
            m_askedStartedOver = true;
        },
        [&](const HistoryEvent &event) {
            m_asked.apply(event, std::uint32_t(m_history.eventCount() - 1));
            if (event.kind == HistoryKind::Draw) {
                m_newlyAsked.insert(m_newlyAsked.end(), event.questions.begin(),
                                    event.questions.end());
                more = true;
            }
        });
    return more;
}

bool BaseFile::takeInIfChanged(const LockedFile &file)
{
    try {
        takeInHistory();
    } catch (const EFOpenError &failure) {
        // The history turned into something that cannot be read: kept no more, and said once.
        noteHistoryProblem(failure);
        m_historyNotice = "История вопросов больше не ведётся, и другие окна и компьютеры не "
                          "узнают, какие вопросы взяты здесь: " +
                          m_historyProblemRussian;
    }
    if (m_history.vanished() && m_historyProblem.empty())
        m_historyNotice = "История вопросов " + m_history.path() +
                          " пропала, пока окно было открыто. Это действие не выполнено. "
                          "Если у вас есть копия истории, верните её на место: следующее "
                          "действие начнёт новую историю, в которой нет вопросов, взятых раньше.";
    bool differs = false;
    if (!m_seen || m_seenRacily || *m_seen != FileStamp::of(file.info())) {
        MemoryLineList fresh;
        const FileStamp read = readInto(fresh, file);
        const int inFile = fresh.count();
        // The history knows what was asked and what came back since; without one, this window
        // knows at least what it took itself.
        if (m_historyProblem.empty())
            leaveOutAsked(fresh);
        else
            leaveOutCopiesTakenHere(fresh);
        differs = fresh.count() != inFile;
        m_askedCopiesUnwritten = inFile - fresh.count();
        m_lines = std::move(fresh);
        m_seen = read;
        m_seenRacily = stampIsRacy(read);
    } else if (m_askedStartedOver) {
        const int leftOut = leaveOutAsked(m_lines);
        m_askedCopiesUnwritten += leftOut;
        differs = leftOut > 0;
    } else if (!m_newlyAsked.empty()) {
        const int leftOut = leaveOutAsked(m_lines, &m_newlyAsked);
        m_askedCopiesUnwritten += leftOut;
        differs = leftOut > 0;
    }
    m_newlyAsked.clear();
    m_askedStartedOver = false;
    return differs;
}

FileStamp BaseFile::readInto(MemoryLineList &lines, const LockedFile &file) const
{
    // Programs that write the file in place without a lock may be writing it now: a read that
    // saw the file change under it is read again.
    for (int attempt = 0;; ++attempt) {
        const struct stat before = statOf(file.fd());
        TextStore bytes = readOpenBase(file.fd(), before, m_path);
        const bool steady = FileStamp::of(before) == FileStamp::of(statOf(file.fd()));
        if (steady || attempt == 2) {
            lines.load(std::move(bytes));
            // An unsteady read's stamp matches no later one, so the next look reads it again.
            return steady ? FileStamp::of(before) : FileStamp{};
        }
    }
}

int BaseFile::leaveOutAsked(MemoryLineList &lines, const std::vector<Line> *only,
                            bool askedNow) const
{
    if (m_asked.empty() && !askedNow)
        return 0;
    // A few lines to leave out: their fingerprints rule out nearly every line of the base.
    std::unordered_set<std::string_view> wanted;
    LineFingerprints fingerprints;
    if (only != nullptr) {
        for (const Line &line : *only) {
            if (!askedNow && !m_asked.isAsked(line))
                continue;
            wanted.insert(line);
            fingerprints.add(line);
        }
        if (wanted.empty())
            return 0;
    }
    const auto leaves = [&](std::string_view line) {
        if (only == nullptr)
            return m_asked.isAsked(line);
        return fingerprints.mayHold(line) && wanted.count(line) > 0;
    };
    std::vector<int> leftOut;
    int rank = 0;
    lines.forEachLine([&](std::string_view line) {
        if (leaves(line))
            leftOut.push_back(rank);
        ++rank;
    });
    for (auto at = leftOut.rbegin(); at != leftOut.rend(); ++at)
        lines.remove(*at);
    return int(leftOut.size());
}

// What the file now holds of a line this window took out k times, where the lines held hold b
// copies and the file n: the file's copies, except that of the copies it gained over the lines
// held, the first k are taken for this window's own coming back (an editor that read the file
// before the draws saving it now) and left out. Copies others took out stay out, and copies
// others added beyond what this window took stand:
//     kept = min(n, b + max(0, n - b - k))
// The copies left out are the last ones in the file. Where a history is kept, it leaves out
// every copy of what was drawn anyway; this holds where none can be kept.
void BaseFile::leaveOutCopiesTakenHere(MemoryLineList &fresh) const
{
    struct Tally
    {
        int taken;
        int held = 0;
        std::vector<int> inFile; // ranks in the file, in order
    };
    std::unordered_map<std::string_view, Tally> tallies;
    LineFingerprints fingerprints; // of the lines taken, so that most lines need no look-up
    for (const auto &[line, taken] : m_taken) {
        if (taken <= 0)
            continue;
        tallies.emplace(line, Tally{taken, 0, {}});
        fingerprints.add(line);
    }
    if (tallies.empty())
        return;
    const auto tallyOf = [&](std::string_view line) -> Tally * {
        if (!fingerprints.mayHold(line))
            return nullptr;
        const auto found = tallies.find(line);
        return found == tallies.end() ? nullptr : &found->second;
    };
    m_lines.forEachLine([&](std::string_view line) {
        if (Tally *tally = tallyOf(line))
            ++tally->held;
    });
    int rank = 0;
    fresh.forEachLine([&](std::string_view line) {
        if (Tally *tally = tallyOf(line))
            tally->inFile.push_back(rank);
        ++rank;
    });
    std::vector<int> leftOut;
    for (const auto &[line, tally] : tallies) {
        const int inFile = int(tally.inFile.size());
        const int kept =
            std::min(inFile, tally.held + std::max(0, inFile - tally.held - tally.taken));
        leftOut.insert(leftOut.end(), tally.inFile.begin() + kept, tally.inFile.end());
    }
    std::sort(leftOut.rbegin(), leftOut.rend());
    for (const int line : leftOut)
        fresh.remove(line);
}

TextProducer BaseFile::text() const
{
    return [this](const TextWriter &write) { m_lines.writeText(write); };
}
