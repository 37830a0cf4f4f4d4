// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/memorylinelist.h"

#include "lines/hugepages.h"
#include "lines/textlines.h"

#include <algorithm>

MemoryLineList::MemoryLineList(const PaneText &text)
{
    for (const Line &line : text.lines) {
        m_spans.push_back(keep(line));
        m_live.pushLive();
    }
    // A break with no line before it has nothing to end, so an empty list keeps none.
    m_finalBreak = text.finalBreak && !text.lines.empty();
    // Lines {"a", ""} without a final break become the one line "a" with a break after it, as the
    // counting rule asks.
    dropEmptyUnterminatedLastLine();
}

int MemoryLineList::count() const
{
    return int(m_live.liveCount());
}

// A draw calls line(i) and then remove(i) on the same rank, so the second lookup costs no tree
// descent; every kill, roll-back and load sets m_lastRank to -1, since ranks after a removed line
// then name other slots.
std::size_t MemoryLineList::slotOf(int i) const
{
    if (i != m_lastRank) {
        m_lastSlot = m_live.slotOfRank(std::size_t(i));
        m_lastRank = i;
    }
    return m_lastSlot;
}

void MemoryLineList::kill(std::size_t slot)
{
    // Only slots that stood at the mark need a note, as later ones are popped on roll-back; a slot
    // already dead gets none, so a line removed before the mark is never revived.
    if (m_mark && slot < m_mark->spans && m_live.isLive(slot))
        m_mark->undo.emplace_back(slot, std::nullopt);
    m_live.kill(slot);
    m_lastRank = -1;
}

void MemoryLineList::markChange()
{
    // Bytes and spans added after the mark are cut off by size on roll-back, so only changes to
    // older slots go into the undo list.
    m_mark = Mark{m_spans.size(), m_store.size(), m_finalBreak, {}};
}

void MemoryLineList::keepChange()
{
    m_mark.reset();
}

void MemoryLineList::rollBack()
{
    if (!m_mark)
        return;
    // Newest first, so a slot replaced twice gets its oldest span last: spans A, then B, then C
    // leave notes A, B, and A is what stays.
    for (auto undo = m_mark->undo.rbegin(); undo != m_mark->undo.rend(); ++undo) {
        if (undo->second)
            m_spans[undo->first] = *undo->second;
        else
            m_live.revive(undo->first);
    }
    // Slots made after the mark go, live or not; every span kept or restored points below the
    // marked store size, so the store can be cut back to it.
    while (m_live.slotCount() > m_mark->spans)
        m_live.popBack();
    m_spans.resize(m_mark->spans);
    m_store.shrinkTo(m_mark->storeSize);
    m_finalBreak = m_mark->finalBreak;
    m_lastRank = -1;
    m_mark.reset();
}

Line MemoryLineList::line(int i) const
{
    if (i < 0 || i >= count())
        return {};
    return Line(view(m_spans[slotOf(i)]));
}

MemoryLineList::Span MemoryLineList::keep(const Line &text)
{
    // Bytes only ever go at the end of the store, so a replaced line's old bytes stay where its
    // saved span points.
    const Span span{m_store.size(), text.size()};
    m_store.append(text);
    return span;
}

void MemoryLineList::replace(int i, const Line &text)
{
    if (i < 0 || i >= count())
        return;
    const std::size_t slot = slotOf(i);
    if (m_mark && slot < m_mark->spans)
        m_mark->undo.emplace_back(slot, m_spans[slot]);
    m_spans[slot] = keep(text);
    // Emptying the last line of a text without a final break makes it no line at all.
    if (i == count() - 1)
        dropEmptyUnterminatedLastLine();
}

void MemoryLineList::append(const Line &text)
{
    // Taken before the push: "a" without a break, appending "", gives "a\r\n", so the empty line
    // is dropped and the count stays 1.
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
    kill(slotOf(i));
    // "a\r\nb", remove(1): b goes, and the text becomes "a\r\n"; removing the only line leaves no
    // break.
    m_finalBreak = count() > 0 && (m_finalBreak || lastWithoutBreak);
}

// An empty last line with no break after it is no line at all: the text ends with the break
// before it, and the count leaves it out.
void MemoryLineList::dropEmptyUnterminatedLastLine()
{
    if (m_finalBreak || count() == 0)
        return;
    const std::size_t last = slotOf(count() - 1);
    if (m_spans[last].length != 0)
        return;
    kill(last);
    // The break of the line before now ends the text, where there is one.
    m_finalBreak = count() > 0;
}

void MemoryLineList::writeText(const TextWriter &write) const
{
    bool first = true;
    // Walking slots directly skips the rank lookup that line(i) would make for every line.
    for (std::size_t slot = 0; slot < m_spans.size(); ++slot) {
        if (!m_live.isLive(slot))
            continue;
        if (!first)
            write("\r\n");
        first = false;
        write(view(m_spans[slot]));
    }
    if (m_finalBreak)
        write("\r\n");
}

void MemoryLineList::load(std::string bytes)
{
    load(TextStore(bytes));
}

void MemoryLineList::load(TextStore bytes)
{
    // The old spans and store a mark refers to are being replaced.
    m_mark.reset();
    m_store = std::move(bytes);
    m_spans.clear();
    // Guess the number of lines from the start of the text, so the spans are not copied over
    // and over while they grow.
    const std::string_view text = m_store.view();
    // A 100 MB text with 999 LFs in its first 64 KB reserves 100e6 / 65536 * 1000 * 1.05, about
    // 1.6 million spans; the larger of the CR and LF counts gives one per break for CR LF, lone CR
    // or lone LF.
    const std::string_view sample = text.substr(0, 1 << 16);
    const auto breaksInSample = std::max(std::count(sample.begin(), sample.end(), '\n'),
                                         std::count(sample.begin(), sample.end(), '\r'));
    if (!sample.empty()) {
        m_spans.reserve(std::size_t(double(text.size()) / double(sample.size()) *
                                    double(breaksInSample + 1) * 1.05));
        adviseHugePages(m_spans.data(), m_spans.capacity() * sizeof(Span));
    }
    m_finalBreak = splitLines(text, [&](std::size_t offset, std::size_t length) {
        m_spans.push_back({offset, length});
    });
    // A guess more than an eighth above the real count gives its room back.
    if (m_spans.capacity() > m_spans.size() + m_spans.size() / 8)
        m_spans.shrink_to_fit();
    // Every line read is live, and cached ranks now name other lines.
    m_live.reset(m_spans.size());
    m_lastRank = -1;
}

std::size_t MemoryLineList::memoryUsage() const
{
    return m_store.capacity() + m_spans.capacity() * sizeof(Span) + m_live.memoryUsage();
}
