// The one place that writes files. A file is replaced whole or not at all: the bytes go to a
// temporary file beside it, which is flushed to disk and renamed over the target only once
// complete, so a failure part-way leaves the old content and no temporary file behind.
#pragma once

#include "panes/linelist.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Throws EFCreateError when the target cannot be created or replaced (its folder is missing,
// it has no write permission bit, even for root, or it is not a regular file), and EWriteError
// when writing fails part-way. A symbolic link stays a link: the file it points to is written.
// A replaced file keeps its permission bits.
void saveFile(const std::string &path, std::string_view bytes);

// The same, with the bytes handed over piece by piece: `produce` calls its argument with each
// piece in order. Pieces are gathered into large writes.
void saveFile(const std::string &path, const std::function<void(const TextWriter &)> &produce);

// A pane's whole text, in the file format.
void saveFile(const std::string &path, const LineList &text);

// Lets tests make a save fail at each of its steps.
struct SaveFaults
{
    static constexpr std::size_t never = std::size_t(-1);
    std::size_t failAfterBytes = never; // the write fails once this many bytes are written
    bool failAtFlush = false;
    bool failAtRename = false;
};
void setSaveFaultsForTesting(const SaveFaults &faults);
