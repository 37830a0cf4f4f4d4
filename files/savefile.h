// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a file whole or not at all. The bytes go to a temporary file beside the target, which
// is flushed to disk and renamed over the target only once complete, so a failure part-way
// leaves the old content. A temporary file is locked by its writer while it lives: one whose
// writer was killed is found by that lock being free, and removed (removeAbandonedFiles).
// The on-disk protocol, its files, steps and what a kill leaves: files/PROTOCOL.md.
#pragma once

#include "files/filelock.h"
#include "lines/linelist.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Throws EFCreateError when the target cannot be created or replaced (its folder is missing or
// lets no file be made in it, it has no write permission bit, even for root, or it is not a
// regular file), and EWriteError when writing fails part-way; both carry the system's reason.
// A symbolic link stays a link: the file it points to is written. A replaced file keeps its
// permission bits. The temporary files an earlier save of it left, killed part-way, are removed.
void saveFile(const std::string &path, std::string_view bytes);
void saveFile(const std::string &path, const TextProducer &produce);
// A pane's whole text, in the file format.
void saveFile(const std::string &path, const LineList &text);

// A replace in two phases, so that a change of another file can come between them: preparing
// writes the new content to a temporary file beside the target, flushes it to disk and keeps it
// locked; committing renames it over the target (the commit point) and flushes the folder.
// Destroyed uncommitted, it removes its temporary file, and the target stays as it was.
class PreparedFile
{
public:
    // The new content of the existing file `current`, open and locked by the caller. Throws as
    // saveFile does.
    static PreparedFile replacing(const std::string &path, const LockedFile &current,
                                  const TextProducer &produce);
    // The content of a file to be made at `path`, where none is yet.
    static PreparedFile creating(const std::string &path, const TextProducer &produce);
    // The new content of the file at `path`, made or replaced, unlocked. The temporary files an
    // earlier save of it left, killed part-way, are removed first.
    static PreparedFile saving(const std::string &path, const TextProducer &produce);

    PreparedFile(PreparedFile &&) noexcept;
    PreparedFile &operator=(PreparedFile &&) noexcept;
    ~PreparedFile();

    // Puts the new file in place; its stamp is taken while it is still locked, so that no one
    // changes it unseen in between. It stays locked until this object goes: a change of another
    // file made after the commit (a return's history) is still made under the lock. Throws
    // EFCreateError.
    FileStamp commit();
    // For a file being created: puts it in place only where nothing is at the path yet; nothing
    // when something is, and then nothing is written.
    std::optional<FileStamp> commitIfAbsent();

private:
    class Temporary;
    explicit PreparedFile(std::unique_ptr<Temporary> temporary, std::string target,
                          std::string path);
    static PreparedFile replacing(const std::string &path, const std::string &target,
                                  const struct stat &existing, const TextProducer &produce);

    std::unique_ptr<Temporary> m_temporary;
    std::string m_target; // where the bytes go: the path with its links followed
    std::string m_path;   // the name the user knows the file by, for messages
};

// Both phases at once, for a file that others share: `current` is the file at `path`, open and
// locked by the caller.
FileStamp replaceLockedFile(const std::string &path, const LockedFile &current,
                            const TextProducer &produce);

// Makes the file at `path` with the produced text, whole or not at all, unless a file is there
// already: then nothing is written and nothing is returned. Throws as saveFile does.
std::optional<FileStamp> createFileIfAbsent(const std::string &path, const TextProducer &produce);

// Removes the temporary files beside `target` whose writers are gone (killed part-way through a
// save): those whose lock no one holds. Returns how many it removed.
int removeAbandonedFiles(const std::string &target);
// The same for several targets at once.
int removeAbandonedFiles(const std::vector<std::string> &targets);
