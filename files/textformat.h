// SPDX-License-Identifier: GPL-3.0-or-later
// A file's bytes as a pane's text, whole, for what reads a quiz or base file outside the panes
// (a quiz file printed to PDF): single-byte characters taken as they are, CR LF, lone CR and lone
// LF each ending a line, the text ending at a NUL byte, and an empty piece after a final line
// break not counted as a line. The splitting rule itself is lines/textlines.h, which the panes
// use too.
// The on-disk protocol, its files, steps and what a kill leaves: files/PROTOCOL.md.
#pragma once

#include "lines/linelist.h"

#include <string_view>

PaneText parseText(std::string_view bytes);
