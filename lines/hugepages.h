// SPDX-License-Identifier: GPL-3.0-or-later
// A base of a million lines is looked up at random: each draw reads one line's entry and bytes
// far apart in memory. With the usual small pages, finding where those bytes are costs more than
// reading them; huge pages, where the kernel has them, make that cost small.
#pragma once

#include <cstddef>

// Asks for huge pages for a buffer that has not been written yet; small buffers are left alone.
void adviseHugePages(void *data, std::size_t size);
