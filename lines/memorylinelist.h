// SPDX-License-Identifier: GPL-3.0-or-later
// The line list of the base pane, which is never shown: a large base held cheaply. The file's
// bytes are kept as they were read, and each line is a span of them; lines written later go to
// the end of the same store.
#pragma once

#include "lines/linelist.h"
#include "lines/liveindex.h"
#include "lines/textstore.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class MemoryLineList final : public LineList
{
public:
    MemoryLineList() = default;
    explicit MemoryLineList(const PaneText &text);

    int count() const override;
    Line line(int i) const override;
    void replace(int i, const Line &text) override;
    void append(const Line &text) override;
    void remove(int i) override;
    bool hasFinalBreak() const override { return m_finalBreak; }
    void writeText(const TextWriter &write) const override;
    void load(std::string bytes) override;
    // The same, keeping the bytes where they are: a base read from its file is not copied.
    void load(TextStore bytes);

    // Calls visit(line) for every line, in order.
    template <typename Visit> void forEachLine(Visit &&visit) const
    {
        for (std::size_t slot = 0; slot < m_spans.size(); ++slot)
            if (m_live.isLive(slot))
                visit(view(m_spans[slot]));
    }

    // Bytes held for the text and its index, for measuring.
    std::size_t memoryUsage() const;

    // A change that is taken back whole where it cannot be kept (its file could not be
    // written): from markChange() on, every change is noted, and rollBack() puts the list back
    // as it was at the mark, in time proportional to the change. keepChange() forgets the mark.
    // Loading a text keeps no mark.
    void markChange();
    void rollBack();
    void keepChange();

private:
    struct Span
    {
        std::uint64_t offset;
        std::uint64_t length;
    };

    std::string_view view(const Span &span) const
    {
        return {m_store.data() + span.offset, span.length};
    }
    struct Mark
    {
        std::size_t spans;
        std::size_t storeSize;
        bool finalBreak;
        // Changes to lines that were there at the mark, in order: a slot killed, or a span
        // replaced (with the span it had).
        std::vector<std::pair<std::size_t, std::optional<Span>>> undo;
    };

    std::size_t slotOf(int i) const;
    void kill(std::size_t slot);
    Span keep(const Line &text);
    void dropEmptyUnterminatedLastLine();

    TextStore m_store;
    std::vector<Span> m_spans; // every line ever held, removed ones included
    LiveIndex m_live;
    bool m_finalBreak = false;
    std::optional<Mark> m_mark;
    // The last position looked up: a draw reads a line and then removes it.
    mutable int m_lastRank = -1;
    mutable std::size_t m_lastSlot = 0;
};
