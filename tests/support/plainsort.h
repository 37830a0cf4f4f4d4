// SPDX-License-Identifier: GPL-3.0-or-later
// The plain selection sorts by answer length, exactly as the commands are defined: every
// comparison reads its line from the pane again and asks the count anew. The fast sorts must
// make the same exchanges; tests and benchmarks compare against these.
#pragma once

#include "lines/linelist.h"
#include "quiz/sorting.h"

template <typename Better>
void plainSelectionSort(LineList &lines, Better better)
{
    for (int i = 0; i < lines.count(); ++i) {
        int best = AnswerLength(lines.line(i));
        int selected = i;
        for (int j = i; j < lines.count(); ++j) {
            const int key = AnswerLength(lines.line(j));
            if (key != 0 && better(key, best)) {
                selected = j;
                best = key;
            }
        }
        if (selected != i)
            SwapLines(lines, i, selected);
    }
}

inline void plainSortAscending(LineList &lines)
{
    plainSelectionSort(lines, [](int key, int best) { return key < best; });
}

inline void plainSortDescending(LineList &lines)
{
    plainSelectionSort(lines, [](int key, int best) { return key > best; });
}
