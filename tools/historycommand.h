// SPDX-License-Identifier: GPL-3.0-or-later
// quizbase history: a base's history listed for a host or a script, checked for damage, and
// mended by setting the damage aside without losing a byte of it.
#pragma once

#include <string_view>
#include <vector>

// `args` start with "history". Returns the exit status: 0 done (a whole history, or one mended),
// 1 damage found by --check, or output that could not be written; 2 bad usage, or a base or
// history that cannot be read (nothing done).
int historyCommand(const std::vector<std::string_view> &args);
