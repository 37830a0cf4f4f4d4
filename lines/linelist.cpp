// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/linelist.h"

// n lines get n - 1 breaks between them, and one more only with a final break.
void LineList::writeText(const TextWriter &write) const
{
    const int n = count();
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            write("\r\n");
        write(line(i));
    }
    if (hasFinalBreak())
        write("\r\n");
}
