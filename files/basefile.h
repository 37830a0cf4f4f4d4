// SPDX-License-Identifier: GPL-3.0-or-later
// The question base file, the one record of which questions are left, and its history, the
// record of which were asked. A window never works on the base behind the files' back: every
// change is one transaction on both, made under the base's lock over what others wrote since the
// window last looked, and on disk before the command returns; a change that cannot be written
// is not made at all. So a drawn question never comes back, whoever else writes the file,
// however many windows draw from it, and whenever a window is killed.
// The on-disk protocol, its files, steps and what a kill leaves: files/PROTOCOL.md.
#pragma once

#include "files/filelock.h"
#include "files/history.h"
#include "lines/failures.h"
#include "lines/linelist.h"

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class ImportLikeness;
class MemoryLineList;

inline constexpr const char *BaseFileShortName = "quorbase.txt";

// The full path of quorbase.txt in the current directory; its bare name where the current
// directory has no path any more (another program deleted it).
std::string resolveBaseFileName();

class BaseFile
{
public:
    // The window's base: the lines still left, as this window last saw the file.
    explicit BaseFile(MemoryLineList &lines) : m_lines(lines) {}

    // Every operation waits for others' lock on the file as `wait` says.

    // Start-up: reads the whole file into the lines, and the whole history. Throws EFOpenError
    // for a file that cannot be opened, is not a regular file (a FIFO would hang start-up), has
    // no read permission bit (refused even for root), or holds a NUL byte (a pane's text would
    // end there); EReadError when reading fails after the file was opened; EBaseBusy when
    // others hold it locked too long. A base that may be written gets its history at once where
    // it has none, unless it is only looked at.
    enum class Use { Change, LookOnly };
    void load(const std::string &path, const LockWait &wait = {}, Use use = Use::Change);
    bool loaded() const { return m_loaded; }
    const std::string &path() const { return m_path; }
    const std::string &historyPath() const { return m_history.path(); }
    // Why no history is kept for this base, where none can be: empty while one is.
    const std::string &historyProblem() const { return m_historyProblem; }
    // Where the history is damaged, or no history stands in its place: then nothing that would
    // be recorded (a draw, a return, an import) is made, and every such change throws
    // EHistoryDamaged with this.
    const std::optional<HistoryDamage> &historyDamage() const { return m_history.damage(); }
    // The same, in the language asked: the history's file and the reason.
    std::string historyProblem(Language language) const;

    // Takes in what others wrote since this window last read or wrote the files; a file that has
    // not changed is not read. Copies of questions the history holds as asked are left out, and
    // so are the copies of lines this window took out that the file gained since (a stale
    // writer's, see the .cpp); everything else others did stands. Throws EBaseBusy;
    // EFOpenError for a file that became no base (it is not taken in); EReadError.
    void takeIn(const LockWait &wait = {});

    // One transaction: under the lock, takes in, lets `edit` change the base, and writes the
    // base and its history, where `kind` records the lines the edit took out (a draw) or put in
    // (a return). Returns the lines the edit took out, in order. Throws as takeIn does, and
    // EBaseNotWritten where the change cannot be written: then nothing of it is made, on disk or
    // in the lines.
    std::vector<Line> change(const std::function<void(LineList &base)> &edit,
                             const LockWait &wait = {});

    // The id of the event this window's last change recorded; empty where it recorded none.
    const std::string &lastEventId() const { return m_lastEventId; }

    // Lines this window took out go back to the end of the base, in one transaction recorded as
    // a return; those returned meanwhile from the history are back already and stay single.
    // With the id of the draw that took them, they go back as returnDraw gives them back.
    void giveBack(const std::vector<Line> &lines, const LockWait &wait = {},
                  const std::string &drawId = {});
    // Takes one copy of each line out of the base again, where the base still holds one, in one
    // transaction recorded as a draw; returns which were taken. Copies others took meanwhile are
    // not taken twice.
    std::vector<bool> takeBack(const std::vector<Line> &lines, const LockWait &wait = {});

    // What giving a draw back did. A question goes back only while that draw is what holds it
    // asked: one returned since, or drawn again by a later draw, stays where it is.
    struct DrawReturn
    {
        bool found = false;         // the history holds a draw by that id (with those questions)
        std::vector<bool> returned; // for each question of the draw
        int returnedAlready = 0;
        int drawnAgain = 0;
        std::string drawnAgainAt; // the time of the latest draw that holds some of them again
    };
    // Gives back the questions of the draw `drawId` in one transaction recorded as its return.
    // `expected`: the questions the caller knows the draw by, in the order they go back (the
    // draw's own where none are given); a draw that holds others is not found, and `returned`
    // follows that order. Throws as change does.
    DrawReturn returnDraw(const std::string &drawId, const std::vector<Line> *expected = nullptr,
                          const LockWait &wait = {});

    // Puts back into the base those of `questions` that the history holds as asked (a host
    // returning what was asked on another day, from the history), in one transaction recorded as
    // a return; returns which went back. Those not asked (returned already) do not go back twice.
    std::vector<bool> returnAsked(const std::vector<Line> &questions, const LockWait &wait = {});

    // What an import does with each of its questions: a question the base holds already, one the
    // history holds as asked (a second import of a package must not bring asked questions back),
    // or one the import held before is not added.
    enum class Addition { Added, InBase, Asked, Repeated };
    // The counts an import reports: a question twice in the import is in the base once the
    // first is added.
    struct AdditionCounts
    {
        int added = 0;
        int inBase = 0; // a question twice in the import is in the base once the first is added
        int asked = 0;
    };
    static AdditionCounts countAdditions(const std::vector<Addition> &additions);
    // A question alike to another (likeness/foldedquestion.h) is the same question in another
    // dress: an import keeps it out as it keeps out an equal one, unless told to add it. Equal
    // ones, byte for byte, are kept out either way.
    enum class Alike { KeptOut, Added };
    // An import's question kept out for being alike to another, and which: a line of the base
    // (InBase), a question asked (Asked), or an earlier question of the import (Repeated).
    struct AlikeTwin
    {
        std::size_t question; // its index in the import
        Addition addition;
        Line twin;               // the twin's stored line
        std::size_t earlier = 0; // Repeated: the twin's index in the import
        std::string askedOn;     // Asked: when the twin was last drawn, as the history says
    };
    // What adding `questions` (stored lines) to the base as this window last saw it would do; an
    // empty base before any load. The alike ones kept out are listed in `twins` where given.
    // Gives up where `stop` is asked for (Stopped). Alike ones are looked for with `likeness`
    // where given, made of the same questions while they were read (ImportLikenessFeed), which
    // this judging uses up.
    std::vector<Addition> additionsOf(const std::vector<Line> &questions,
                                      Alike alike = Alike::KeptOut,
                                      std::vector<AlikeTwin> *twins = nullptr,
                                      const std::stop_token &stop = {},
                                      ImportLikeness *likeness = nullptr) const;
    // Appends the new ones of `questions` to the base in one transaction recorded as an import,
    // over what others wrote since; returns what became of each. Throws as change does. Where
    // `askedCopiesTakenOut` is given, it is set to how many copies of asked questions the import
    // took out of the file (those this window had left out and not yet written, and those others
    // wrote back since).
    std::vector<Addition> addQuestions(const std::vector<Line> &questions,
                                       const LockWait &wait = {}, Alike alike = Alike::KeptOut,
                                       std::vector<AlikeTwin> *twins = nullptr,
                                       int *askedCopiesTakenOut = nullptr,
                                       ImportLikeness *likeness = nullptr);
    // The same for lines the caller gives up: those added move into the base and its history
    // without a copy (a large import's lines are held once less). Whatever happens, the lines
    // given are not to be read again.
    std::vector<Addition> addQuestions(std::vector<Line> &&questions, const LockWait &wait = {},
                                       Alike alike = Alike::KeptOut,
                                       std::vector<AlikeTwin> *twins = nullptr,
                                       int *askedCopiesTakenOut = nullptr,
                                       ImportLikeness *likeness = nullptr);
    // Copies of asked questions the file holds that the lines left out: the next write of the
    // base takes them out of the file.
    int askedCopiesUnwritten() const { return m_askedCopiesUnwritten; }

    // The write-back of the closing sequence: takes in, and writes the base where it differs
    // from what the window holds (a file deleted meanwhile is made anew; one that gained copies
    // of asked questions loses them). Throws EBaseBusy; EFCreateError for a file that cannot be
    // rewritten, a file that became no base included; EWriteError.
    void writeBack(const LockWait &wait = {});

private:
    struct Hash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view line) const
        {
            return std::hash<std::string_view>()(line);
        }
    };
    using Counts = std::unordered_map<std::string, int, Hash, std::equal_to<>>;

    // Keeps why no history is kept, named by the history's file, in each language.
    void noteHistoryProblem(const Exception &failure);

    // Both addQuestions: the lines added are moved out of `given` where it is not null.
    std::vector<Addition> addQuestions(const std::vector<Line> &questions, std::vector<Line> *given,
                                       const LockWait &wait, Alike alike,
                                       std::vector<AlikeTwin> *twins, int *askedCopiesTakenOut,
                                       ImportLikeness *likeness);

    // change(), where the lines the edit puts in are recorded as `putInKind`, giving back the
    // draw `returns` where it is one.
    std::vector<Line> transact(const std::function<void(LineList &base)> &edit,
                               HistoryKind putInKind, const LockWait &wait,
                               const std::string &returns = {});
    // Refuses a change that would be recorded where the history cannot record it whole, and
    // says once what became of the history while the window was open.
    void checkHistoryRecords();
    // Those of the base and of its history whose writers are gone; under the base's lock.
    void removeAbandonedFiles(const LockedFile &file) const;
    // Appends the change's event; a failure names the history. Throws EBaseNotWritten.
    void appendToHistory(HistoryEvent &event);

    // Adds a change's copies taken out to those this window owes, less those it put in.
    void noteTaken(Counts takenNow, const std::vector<Line> &putIn,
                   const std::vector<Line> &replacedIn);

    enum class Purpose { Read, Change, WriteBack };
    // Locks the file. A missing file is made anew from the lines held, except for reading. Empty
    // when there is nothing to work on: a missing file to take in, or one made anew for the
    // write-back (which that wrote). Throws EBaseBusy, EFOpenError for a file that is no base,
    // and EFCreateError for a missing one that cannot be made.
    std::optional<LockedFile> &lock(std::optional<LockedFile> &file, Purpose purpose,
                                    const LockWait &wait);
    bool recreate();
    // The one take-in under the lock, for a look, a transaction and the closing alike: takes in
    // the history and the file, and remembers where the lines now hold less than the file.
    void takeInUnderLock(const LockedFile &file);
    // Takes in the history and the file; true where the lines now differ from the file.
    bool takeInIfChanged(const LockedFile &file);
    bool takeInHistory();
    FileStamp readInto(MemoryLineList &lines, const LockedFile &file) const;
    void leaveOutCopiesTakenHere(MemoryLineList &fresh) const;
    // Removes every copy of the asked questions (of `only`, where given) from `lines`; how many it
    // removed.
    // `askedNow`: the lines of `only` are asked by the change being made.
    int leaveOutAsked(MemoryLineList &lines, const std::vector<Line> *only = nullptr,
                      bool askedNow = false) const;
    TextProducer text() const;
    // Marks in `additions` the questions asked, those in the base, and those the import held
    // before, byte for byte; false where none is left to add.
    bool judgeEqual(const std::vector<Line> &questions, std::vector<Addition> &additions,
                    const std::stop_token &stop) const;
    // Of the questions `additions` still adds, keeps out those alike to a line of the base, an
    // asked question or an earlier one of them (files/alikeadditions.cpp). Gives up where `stop`
    // is asked for (Stopped). With `likeness` where given.
    void keepOutAlike(const std::vector<Line> &questions, std::vector<Addition> &additions,
                      std::vector<AlikeTwin> *twins, const std::stop_token &stop,
                      ImportLikeness *likeness) const;

    MemoryLineList &m_lines;
    std::string m_path;
    bool m_loaded = false;
    std::optional<FileStamp> m_seen; // the file as this window last read or wrote it
    // The file's stamp was taken so soon after its last write that a write in the same tick of
    // the file system's clock would leave it as it is: the next look compares the content.
    bool m_seenRacily = false;
    // The lines hold less than the file: copies of asked questions left out and not yet written.
    bool m_unwritten = false;
    int m_askedCopiesUnwritten = 0; // of the copies left out, those of asked questions
    Counts m_taken; // copies of each line this window took out of the base and did not put back
    HistoryFile m_history{std::string()};
    AskedQuestions m_asked;
    std::string m_historyProblem;
    // What became of the history while the window was open (it vanished, or became something
    // that is no history file), to be said once, by refusing the next change.
    std::string m_historyNotice;
    std::string m_lastEventId;
    std::string m_historyProblemRussian;
    // Asked questions this window learnt of since it last left them out of its lines.
    std::vector<Line> m_newlyAsked;
    bool m_askedStartedOver = false;
};
