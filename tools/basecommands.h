// SPDX-License-Identifier: GPL-3.0-or-later
// quizbase draw and copy: a draw made as a window makes one, from a base file or a base on a
// server, and a whole base with its history copied between the two kinds.
#pragma once

#include <string_view>
#include <vector>

// `args` start with "draw": COUNT BASE [-o QUIZFILE]. Returns 0 where questions were drawn (all
// of COUNT, or all that were left, said on standard error), 1 where the draw could not be made
// or its quiz not written (then it is given back), 2 for bad usage.
int drawCommand(const std::vector<std::string_view> &args);

// `args` start with "copy": FROM TO. Returns 0 once copied, 1 where TO holds questions or
// history already or cannot be written (nothing written), 2 for bad usage or a FROM that cannot
// be read.
int copyCommand(const std::vector<std::string_view> &args);
