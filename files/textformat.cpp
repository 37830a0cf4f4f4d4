#include "files/textformat.h"

#include "panes/textlines.h"

PaneText parseText(std::string_view bytes)
{
    PaneText text;
    text.finalBreak = splitLines(bytes, [&](std::size_t offset, std::size_t length) {
        text.lines.emplace_back(bytes.substr(offset, length));
    });
    return text;
}

std::string formatText(const PaneText &text)
{
    std::string bytes;
    for (std::size_t i = 0; i < text.lines.size(); ++i) {
        if (i > 0)
            bytes += "\r\n";
        bytes += text.lines[i];
    }
    if (text.finalBreak)
        bytes += "\r\n";
    return bytes;
}
