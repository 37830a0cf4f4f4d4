// SPDX-License-Identifier: GPL-3.0-or-later
// A base's history as quizbase shows it: readable blocks for a host, JSON for a script. Both are
// UTF-8 with the questions in their readable form, whatever bytes the history holds.
#pragma once

#include "files/history.h"

#include <string>
#include <string_view>
#include <vector>

// A stored line in its readable form, as UTF-8.
std::string readableUtf8(std::string_view stored);

// A field of the history (a user or host name) as UTF-8: the history keeps them as the system
// gave them, which need not be UTF-8, and JSON must be.
std::string validUtf8(std::string_view bytes);

// A JSON string literal, quotes included.
std::string jsonString(std::string_view utf8);

// One block per event, oldest first, a blank line between blocks: the time, user@host, what was
// done to how many questions, then the questions, one a line, indented.
std::string historyAsText(const std::vector<HistoryEvent> &events);

// A JSON array of objects {"time", "user", "host", "kind", "id", "questions"}, oldest first; a
// return that names the draw it gave back has "returns" too.
std::string historyAsJson(const std::vector<HistoryEvent> &events);
