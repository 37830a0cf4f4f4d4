/*
 * Whole-text views built only from count(), line() and hasFinalBreak(), so any list that
 * implements those three gets both forms.
 */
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

void LineList::writeText(const TextWriter &write) const
{
    const int n = count();
    for (int i = 0; i < n; ++i) {
        // Breaks go between lines, so two lines without a final break give "a\r\nb" with nothing
        // after b.
        if (i > 0)
            write("\r\n");
        write(line(i));
    }
    if (hasFinalBreak())
        write("\r\n");
}

std::string LineList::bytes() const
{
    std::string text;
    writeText([&text](std::string_view piece) { text += piece; });
    return text;
}
