// SPDX-License-Identifier: GPL-3.0-or-later
#include "bases/filequestionbase.h"

#include "files/savefile.h"
#include "files/writing.h"
#include "quiz/draw.h"
#include "server/basecopy.h"
#include "server/serverfailure.h"

#include <algorithm>
#include <filesystem>

// Only the path is kept; nothing is read until the first operation goes through opened().
FileQuestionBase::FileQuestionBase(std::string path) : m_path(std::move(path)) {}

void FileQuestionBase::open(const LockWait &wait)
{
    m_file.load(m_path, wait);
}

// Loads on the first call only, with that call's wait. Every operation below except history,
// copyOut and copyIn comes through here.
BaseFile &FileQuestionBase::opened(const LockWait &wait)
{
    if (!m_file.loaded())
        open(wait);
    return m_file;
}

// m_file was built over m_lines, so counting m_lines after takeIn counts what the file holds at
// that point.
std::int64_t FileQuestionBase::count(const LockWait &wait)
{
    BaseFile &file = opened(wait);
    file.takeIn(wait);
    return m_lines.count();
}

// The draw runs inside file.change, over the base's lines under its lock. drawn is emptied at the
// start of the lambda, and wanted is capped at the lines left: asking for 30 of 12 draws 12.
// eventId is set only when something was drawn, so an empty draw has no event to return.
DrawnQuestions FileQuestionBase::draw(int wanted, const LockWait &wait)
{
    BaseFile &file = opened(wait);
    MemoryLineList drawn;
    DrawnQuestions made;
    made.questions = file.change(
        [&](LineList &base) {
            drawn.load(std::string());
            // Chosen among the lines left under the lock, over what others wrote since.
            drawQuestions(base, drawn, m_random, std::min(wanted, base.count()));
        },
        wait);
    if (!made.questions.empty())
        made.eventId = file.lastEventId();
    return made;
}

DrawnQuestions FileQuestionBase::drawAgain(const std::vector<Line> &named, const LockWait &wait)
{
    BaseFile &file = opened(wait);
    const std::vector<bool> taken = file.takeBack(named, wait);
    DrawnQuestions made;
    for (std::size_t i = 0; i < named.size(); ++i)
        if (taken[i])
            made.questions.push_back(named[i]);
    if (!made.questions.empty())
        made.eventId = file.lastEventId();
    return made;
}

// An unknown event throws. The returned questions are found by reading the history again; a
// question index beyond the flags in outcome.returned counts as not returned.
ReturnedDraw FileQuestionBase::returnDraw(const std::string &eventId, const LockWait &wait)
{
    const BaseFile::DrawReturn outcome = opened(wait).returnDraw(eventId, nullptr, wait);
    if (!outcome.found)
        throw EReturnRefused(EReturnRefused::Why::NoSuchEvent, eventId);
    ReturnedDraw returned;
    returned.returnedAlready = outcome.returnedAlready;
    returned.drawnAgain = outcome.drawnAgain;
    returned.drawnAgainAt = outcome.drawnAgainAt;
    // The draw's own questions, in its order, as the history holds them.
    for (const ListedHistoryEvent &listed : history(wait)) {
        if (listed.handle != eventId)
            continue;
        for (std::size_t i = 0; i < listed.event.questions.size(); ++i)
            if (i < outcome.returned.size() && outcome.returned[i])
                returned.returned.push_back(listed.event.questions[i]);
        break;
    }
    return returned;
}

// createFileIfAbsent writes nothing into the new file, so opened() then loads an empty base.
BaseFile::AdditionCounts FileQuestionBase::importQuestions(const std::vector<Line> &questions,
                                                           const LockWait &wait)
{
    // An import makes the base it adds to, as the server's first import makes its schema.
    if (!m_file.loaded() && !std::filesystem::exists(m_path))
        createFileIfAbsent(m_path, [](const TextWriter &) {});
    return BaseFile::countAdditions(opened(wait).addQuestions(questions, wait));
}

std::vector<BaseFile::Addition> FileQuestionBase::judgeImport(const std::vector<Line> &questions,
                                                              const LockWait &wait)
{
    if (m_file.loaded())
        return m_file.additionsOf(questions);
    // Only looked at, by a reading of its own: a base opened later is opened for changes. One
    // not there yet is judged as an empty one, and not made.
    MemoryLineList lines;
    // lookedAt lives over a local list, so its lines are dropped on return and m_file stays
    // unloaded.
    BaseFile lookedAt(lines);
    if (std::filesystem::exists(m_path))
        lookedAt.load(m_path, wait, BaseFile::Use::LookOnly);
    return lookedAt.additionsOf(questions);
}

// The wait is unused. Each call reads the whole base from disk through readFileBase, apart from
// m_file.
std::vector<ListedHistoryEvent> FileQuestionBase::history(const LockWait &)
{
    std::vector<ListedHistoryEvent> events;
    for (HistoryEvent &event : readFileBase(m_path).events) {
        // The id is copied before the event is moved into the entry.
        std::string handle = event.id;
        events.push_back({std::move(handle), std::move(event)});
    }
    return events;
}

// copyOut and copyIn read and write the path directly, not through m_file, and take no lock wait.
BaseContents FileQuestionBase::copyOut(const LockWait &)
{
    return readFileBase(m_path);
}

void FileQuestionBase::copyIn(const BaseContents &contents, const LockWait &)
{
    writeFileBase(m_path, contents);
}
