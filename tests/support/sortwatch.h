// SPDX-License-Identifier: GPL-3.0-or-later
// Watching the sorts at work: a line list that records every replacement, so a fast sort can be
// compared with the plain one exchange by exchange, and random quiz panes to compare them on.
#pragma once

#include "support/formattext.h"
#include "lines/linelist.h"

#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <string>
#include <vector>

struct Replacement
{
    int position;
    Line text;

    friend bool operator==(const Replacement &, const Replacement &) = default;
};

inline std::ostream &operator<<(std::ostream &out, const Replacement &r)
{
    return out << "replace(" << r.position << ", \"" << r.text << "\")";
}

// Passes everything on to the pane beneath and records each replacement, so two sorts can be
// compared exchange by exchange. A sort only exchanges lines; anything else is a fault.
class RecordingLineList final : public LineList
{
public:
    explicit RecordingLineList(LineList &pane) : m_pane(pane) {}

    int count() const override { return m_pane.count(); }
    Line line(int i) const override { return m_pane.line(i); }
    void replace(int i, const Line &text) override
    {
        m_replacements.push_back({i, text});
        m_pane.replace(i, text);
    }
    void append(const Line &text) override
    {
        ADD_FAILURE() << "a sort appended \"" << text << "\"";
        m_pane.append(text);
    }
    void remove(int i) override
    {
        ADD_FAILURE() << "a sort removed line " << i;
        m_pane.remove(i);
    }
    bool hasFinalBreak() const override { return m_pane.hasFinalBreak(); }
    void writeText(const TextWriter &write) const override { m_pane.writeText(write); }
    void load(std::string bytes) override
    {
        ADD_FAILURE() << "a sort loaded a whole text";
        m_pane.load(std::move(bytes));
    }

    const std::vector<Replacement> &replacements() const { return m_replacements; }

private:
    LineList &m_pane;
    std::vector<Replacement> m_replacements;
};

// Small answers so that keys tie often, and every kind of line the key treats differently.
inline Line randomLine(std::mt19937 &random)
{
    const std::string question = "q" + std::to_string(random() % 100);
    const auto answer = [&random] {
        static const char letters[] = {'x', 'y', ' ', '\xE0', '\xFF'};
        std::string text;
        for (std::size_t n = 1 + random() % 4; n > 0; --n)
            text += letters[random() % sizeof letters];
        return text;
    };
    switch (random() % 9) {
    case 0:
        return "";
    case 1:
        return question;
    case 2:
        return question + " []";
    case 3:
        return "]" + question + "[" + answer();
    case 4:
        return question + " [" + answer();
    case 5:
        return question + " [[" + answer() + "] [" + answer() + "]";
    default:
        return question + " [" + answer() + "]";
    }
}

inline std::string randomPane(std::mt19937 &random, int maxLines)
{
    PaneText text;
    for (int n = int(random() % unsigned(maxLines + 1)); n > 0; --n)
        text.lines.push_back(randomLine(random));
    text.finalBreak = random() % 2 == 0;
    return formatText(text);
}
