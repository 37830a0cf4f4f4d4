// The one place that writes files. A file is replaced whole or not at all: the bytes go to a
// temporary file beside it, which is flushed to disk and renamed over the target only once
// complete, so a failure part-way leaves the old content and no temporary file behind. Where
// the folder lets no file be made beside the target but the target itself may be written (a
// shared folder often allows no more), the target is rewritten in place instead, with its old
// content kept aside until the rewrite is complete (files/savejournal.h).
// The on-disk protocol, its files, steps and what a kill leaves: files/PROTOCOL.md.
#pragma once

#include "files/filelock.h"
#include "panes/linelist.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Throws EFCreateError when the target cannot be created or replaced (its folder is missing,
// it has no write permission bit, even for root, or it is not a regular file), and EWriteError
// when writing fails part-way. A symbolic link stays a link: the file it points to is written.
// A replaced file keeps its permission bits.
void saveFile(const std::string &path, std::string_view bytes);
void saveFile(const std::string &path, const TextProducer &produce);
// A pane's whole text, in the file format.
void saveFile(const std::string &path, const LineList &text);

// The same for a file that others share: `current` is the file at `path`, open and locked by
// the caller. The new file is locked until its stamp is taken, so that no one changes it unseen
// in between; the stamp is returned.
FileStamp replaceLockedFile(const std::string &path, const LockedFile &current,
                            const TextProducer &produce);

// Makes the file at `path` with the produced text, whole or not at all, unless a file is there
// already: then nothing is written and nothing is returned. Throws as saveFile does.
std::optional<FileStamp> createFileIfAbsent(const std::string &path, const TextProducer &produce);

// Lets tests make a save fail at each of its steps.
struct SaveFaults
{
    static constexpr std::size_t never = std::size_t(-1);
    std::size_t failAfterBytes =
        never; // writing the new content fails once this many bytes are written
    bool failAtFlush = false;
    bool failAtRename = false;
    // The folder refuses new files, as a shared folder may: the target is rewritten in place.
    bool folderUnwritable = false;
    // Keeping the old content aside for a rewrite in place fails at these steps.
    std::size_t failCopyAfterBytes = never;
    bool failAtCopyFlush = false;
    bool failAtCopyRename = false;
};
void setSaveFaultsForTesting(const SaveFaults &faults);
