// The question base file: its fixed name in the current directory, and the one record of which
// questions are left. A window never works on the base behind the file's back: every change is
// a transaction on the file, made under its lock over what others wrote since the window last
// looked, and written before the command returns. So a drawn question never comes back, whoever
// else writes the file, however many windows draw from it, and whenever a window is killed.
// The on-disk protocol, its files, steps and what a kill leaves: files/PROTOCOL.md.
#pragma once

#include "files/filelock.h"
#include "panes/linelist.h"
#include "panes/textstore.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class MemoryLineList;

inline constexpr const char *BaseFileShortName = "quorbase.txt";

// The full path of the base file in the current directory; its bare name where the current
// directory has no path any more (another program deleted it).
std::string resolveBaseFileName();

// The base file's bytes. Throws EFOpenError for a file that cannot be opened, is not a regular
// file (a FIFO would hang start-up), has no read permission bit (refused even for root), or
// holds a NUL byte (a pane's text would end there, and the write-back would cut the rest off
// the file); EReadError when reading fails after the file was opened; EBaseBusy when others
// hold it locked too long.
TextStore readBaseFile(const std::string &path);

class BaseFile
{
public:
    // The window's base: the lines still left, as this window last saw the file.
    explicit BaseFile(MemoryLineList &lines) : m_lines(lines) {}

    // Every operation waits for others' lock on the file as `wait` says.

    // Start-up: reads the whole file into the lines; throws as readBaseFile does. After a failure
    // other than EFOpenError the file is left alone for the rest of the run, since the lines do
    // not hold it whole: changes then stay in memory and the write-back does nothing.
    void load(const std::string &path, const LockWait &wait = {});
    bool loaded() const { return m_loaded; }
    const std::string &path() const { return m_path; }

    // Takes in what others wrote since this window last read or wrote the file; a file that has
    // not changed is not read. Of the lines this window took out, the copies the file gained
    // since are taken for a stale writer's and left out (see the .cpp); everything else others
    // did stands. Throws EBaseBusy; EFOpenError for a file that became no base (it is not taken
    // in); EReadError.
    void takeIn(const LockWait &wait = {});

    // One transaction: under the lock, takes in, lets `edit` change the base, and writes it;
    // returns the lines the edit took out, in order. Throws as takeIn does, with nothing
    // changed. A base that cannot be written (no write permission, a full disk) does not fail
    // the change: it stays in memory, and the next transaction or the closing write-back writes
    // it, or reports why not.
    std::vector<Line> change(const std::function<void(LineList &base)> &edit,
                             const LockWait &wait = {});

    // Lines this window took out go back to the end of the base, in one transaction.
    void giveBack(const std::vector<Line> &lines, const LockWait &wait = {});
    // Takes one copy of each line out of the base again, where the base still holds one, in one
    // transaction; returns which were taken. Copies others took meanwhile are not taken twice.
    std::vector<bool> takeBack(const std::vector<Line> &lines, const LockWait &wait = {});

    // The write-back of the closing sequence: takes in, then writes the base, even unchanged.
    // Throws EBaseBusy; EFCreateError for a file that cannot be rewritten, a file that became no
    // base included; EWriteError.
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

    enum class Purpose { Read, Change, WriteBack };
    // Locks the file. A missing file is made anew from the lines held, except for reading. Empty
    // when there is nothing to work on: a missing file to take in, one made anew for the
    // write-back (which that wrote), or one that could not be made for a change (which then
    // waits in memory). Throws EBaseBusy, and EFOpenError for a file that is no base.
    std::optional<LockedFile> &lock(std::optional<LockedFile> &file, Purpose purpose,
                                    const LockWait &wait);
    bool recreate();
    void takeInIfChanged(const LockedFile &file);
    FileStamp readInto(MemoryLineList &lines, const LockedFile &file) const;
    void leaveOutCopiesTakenHere(MemoryLineList &fresh) const;
    TextProducer text() const;

    MemoryLineList &m_lines;
    std::string m_path;
    bool m_loaded = false;
    std::optional<FileStamp> m_seen; // the file as this window last read or wrote it
    Counts m_taken;                  // copies of each line this window took out of the base
};
