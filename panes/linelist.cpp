#include "panes/linelist.h"

PaneText LineList::text() const
{
    PaneText result;
    const int n = count();
    result.lines.reserve(n);
    for (int i = 0; i < n; ++i)
        result.lines.push_back(line(i));
    result.finalBreak = hasFinalBreak();
    return result;
}
