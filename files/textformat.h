// The text file format shared by the base file and the quiz file: single-byte characters taken
// as they are, CR LF, lone CR and lone LF each ending a line, the text ending at a NUL byte,
// and an empty piece after a final line break not counted as a line.
#pragma once

#include "panes/linelist.h"

#include <string>
#include <string_view>

PaneText parseText(std::string_view bytes);
std::string formatText(const PaneText &text);
