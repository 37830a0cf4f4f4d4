// SPDX-License-Identifier: GPL-3.0-or-later
// Tells a question base from a readable text given in its place. A base holds its lines in the
// stored form, in Windows-1251; a list of questions a host wrote, a letter or a system file named
// by mistake would be damaged by the first draw, which deletes lines from it and rewrites it with
// CR LF line ends. The window asks before it takes such a file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum class BaseLook {
    // Stored lines, or nothing that says otherwise: empty, one stored line, bytes the loader
    // refuses with its own message.
    StoredBase,
    // Valid UTF-8 holding Cyrillic letters: the program writes no such base.
    Utf8Text,
    // Most lines end in "[answer]" as they stand, and not once read as stored: the readable
    // form of questions.
    ReadableQuestions,
    // A file of the kernel's (/proc, /sys): a regular file to look at, never a base.
    SystemFile,
};

// How much of a file is looked at: enough lines to judge by, and cheap for a base of 100 MB.
inline constexpr std::size_t BaseLookSample = 1 << 20;

// Judges the first bytes of a file; `whole` is false when the file goes on past them, so that
// the last line, perhaps cut short, is left out.
BaseLook lookOfBaseBytes(std::string_view bytes, bool whole = true);

// Judges the file at `path` by its file system and its first BaseLookSample bytes. A file that
// cannot be opened or read looks like a base: the loader then says what is wrong with it.
BaseLook lookOfBaseFile(const std::string &path);
