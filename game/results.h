// SPDX-License-Identifier: GPL-3.0-or-later
// The results of a game for a spreadsheet: CSV in UTF-8 that starts with a byte order mark, so
// that spreadsheets take the Cyrillic for what it is, fields between semicolons, which
// spreadsheets in Russian take for the separator, and CR LF after each row. A row per team in
// the order of the standings: place, team, total, then 1 or 0 for each question under its
// number.
#pragma once

#include "game/gamestate.h"

#include <string>

std::string resultsCsv(const Game &game);
