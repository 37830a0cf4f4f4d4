// SPDX-License-Identifier: GPL-3.0-or-later
// quizbase import: questions from the files quiz editors write, added to a base in one
// transaction that never brings an asked question back.
#pragma once

#include <string_view>
#include <vector>

// `args` start with "import". Returns the exit status: 0 all added, 1 some questions skipped as
// problems, 2 bad usage or a file or base that cannot be read or written (nothing added).
int importCommand(const std::vector<std::string_view> &args);
