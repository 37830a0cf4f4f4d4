#include "panes/memorylinelist.h"

#include "files/textformat.h"

MemoryLineList::MemoryLineList(const PaneText &text)
{
    load(formatText(text));
}

int MemoryLineList::count() const
{
    return int(m_live.liveCount());
}

Line MemoryLineList::line(int i) const
{
    if (i < 0 || i >= count())
        return {};
    return Line(view(m_spans[m_live.slotOfRank(std::size_t(i))]));
}

MemoryLineList::Span MemoryLineList::keep(const Line &text)
{
    const Span span{m_store.size(), text.size()};
    m_store += text;
    return span;
}

void MemoryLineList::replace(int i, const Line &text)
{
    if (i < 0 || i >= count())
        return;
    m_spans[m_live.slotOfRank(std::size_t(i))] = keep(text);
    if (i == count() - 1)
        dropEmptyUnterminatedLastLine();
}

void MemoryLineList::append(const Line &text)
{
    const bool endsWithBreak = count() == 0 || m_finalBreak;
    m_spans.push_back(keep(text));
    m_live.pushLive();
    if (endsWithBreak)
        m_finalBreak = true;
    else
        dropEmptyUnterminatedLastLine();
}

void MemoryLineList::remove(int i)
{
    if (i < 0 || i >= count())
        return;
    // A last line with no break after it has none to take along: it loses its text, and the
    // text then ends with the break of the line before.
    const bool lastWithoutBreak = i == count() - 1 && !m_finalBreak;
    m_live.kill(m_live.slotOfRank(std::size_t(i)));
    m_finalBreak = count() > 0 && (m_finalBreak || lastWithoutBreak);
}

// An empty last line with no break after it is no line at all: the text ends with the break
// before it, and the count leaves it out.
void MemoryLineList::dropEmptyUnterminatedLastLine()
{
    if (m_finalBreak || count() == 0)
        return;
    const std::size_t last = m_live.slotOfRank(m_live.liveCount() - 1);
    if (m_spans[last].length != 0)
        return;
    m_live.kill(last);
    m_finalBreak = count() > 0;
}

std::string MemoryLineList::bytes() const
{
    std::size_t size = 0;
    for (std::size_t slot = 0; slot < m_spans.size(); ++slot)
        if (m_live.isLive(slot))
            size += m_spans[slot].length + 2;
    std::string text;
    text.reserve(size);
    bool first = true;
    for (std::size_t slot = 0; slot < m_spans.size(); ++slot) {
        if (!m_live.isLive(slot))
            continue;
        if (!first)
            text += "\r\n";
        first = false;
        text += view(m_spans[slot]);
    }
    if (m_finalBreak)
        text += "\r\n";
    return text;
}

void MemoryLineList::load(std::string bytes)
{
    m_store = std::move(bytes);
    m_store.shrink_to_fit(); // a no-op for bytes read from a file, which fit exactly
    m_spans.clear();
    m_finalBreak = splitLines(m_store, [&](std::size_t offset, std::size_t length) {
        m_spans.push_back({offset, length});
    });
    m_spans.shrink_to_fit();
    m_live.reset(m_spans.size());
}

std::size_t MemoryLineList::memoryUsage() const
{
    return m_store.capacity() + m_spans.capacity() * sizeof(Span) + m_live.memoryUsage();
}
