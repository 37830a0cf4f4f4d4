// The question base file: its fixed name in the current directory, reading it at start-up and
// writing the base back over it on close.
#pragma once

#include <string>

class LineList;

inline constexpr const char *BaseFileShortName = "quorbase.txt";

// The full path of the base file in the current directory.
std::string resolveBaseFileName();

// The base file's bytes. Throws EFOpenError for a file that cannot be opened, is not a regular
// file (a FIFO would hang start-up), has no read permission bit (refused even for root), or
// holds a NUL byte (a pane's text would end there, and the write-back would cut the rest off
// the file). Throws EReadError when reading fails after the file was opened.
std::string readBaseFile(const std::string &path);

void loadBase(LineList &base, const std::string &path);
void writeBackBase(const LineList &base, const std::string &path);
