// SPDX-License-Identifier: GPL-3.0-or-later
// What a file is, judged by its first bytes, before the program takes it as a base or writes a
// quiz over it. A base holds its lines in the stored form, in Windows-1251; a list of questions
// a host wrote, the question database's export, a spreadsheet, a letter, a saved quiz, a PDF or a
// base's history named by mistake would be damaged by the first draw, which deletes lines from it
// and rewrites it with CR LF line ends; and a quiz saved over a base would lose every question
// left in it. The guard that decides from this what each way in refuses: basekind/fileguard.h.
#pragma once

#include "import/sourcetext.h"
#include "lines/failures.h"

#include <cstddef>
#include <string>
#include <string_view>

enum class FileKind {
    // No file, or one without a line that is not blank.
    Nothing,
    // Lines in the stored form: most lines that say anything read better unscrambled.
    StoredBase,
    // Nothing says what it is: a few words, bytes the loader refuses with its own message, a
    // file that cannot be read. Taken as a base where one is asked for, written over otherwise.
    Unrecognised,
    // A base's history: its first line starts "quizgen history ".
    History,
    Pdf,
    // The quiz as the window saves it: numbered lines, lines marked "@", or most lines
    // "question [answer]" in Windows-1251.
    SavedQuiz,
    // The question database's text export: fields headed "Вопрос 1:", "Ответ:" ...
    DatabaseText,
    Csv,
    // Any other readable text in one of the encodings the import reads.
    ReadableText,
    // A file of the kernel's (/proc, /sys): a regular file to look at, never a base.
    SystemFile,
};

struct FileLook
{
    FileKind kind = FileKind::Nothing;
    // The readable kinds: the encoding the import would read the text in.
    SourceEncoding encoding = SourceEncoding::Auto;
};

// The kinds a host writes or exports: the import makes a base of them, and the window asks
// before it takes one as a base.
bool isReadableText(FileKind kind);

// How much of a file is looked at: enough lines to judge by, and cheap for a base of 100 MB.
inline constexpr std::size_t LookSample = 1 << 20;

// Judges the first bytes of a file; `whole` is false when the file goes on past them, so that
// the last line, perhaps cut short, is left out.
FileLook lookOfBytes(std::string_view bytes, bool whole = true);

// Judges the file at `path` by its file system and its first LookSample bytes, never waiting on
// it. A missing file is Nothing; one that is no regular file or cannot be read is Unrecognised:
// the loader then says what is wrong with it.
FileLook lookOfFile(const std::string &path);

// The kind in words, with the encoding of a readable text: "a saved quiz (Windows-1251)",
// "сохранённая викторина (Windows-1251)".
std::string kindInWords(const FileLook &look, Language language);
