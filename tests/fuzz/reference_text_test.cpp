// SPDX-License-Identifier: GPL-3.0-or-later
// The model the fuzzers trust must itself keep to the table every line list is held to;
// otherwise its mistakes would be reported as the product's.
#include "lines/linelist.h"
#include "reference_text.h"
#include "support/linelist_cases.h"

#include <gtest/gtest.h>

namespace {

// The model behind the line-list interface, so the shared table can drive it.
class ReferenceList final : public LineList
{
public:
    int count() const override { return m_pane.count(); }
    Line line(int i) const override { return m_pane.line(i); }
    void replace(int i, const Line &text) override { m_pane.replace(i, text); }
    void append(const Line &text) override { m_pane.append(text); }
    void remove(int i) override { m_pane.remove(i); }
    bool hasFinalBreak() const override { return m_pane.hasFinalBreak(); }
    // The model's own text, not one joined here from its lines, is what the table checks.
    void writeText(const TextWriter &write) const override { write(m_pane.bytes()); }
    void load(std::string bytes) override { m_pane.load(bytes); }

private:
    reference::Pane m_pane;
};

class ReferenceTable : public testing::TestWithParam<LineListCase>
{
};

TEST_P(ReferenceTable, GivesTheTextOfTheTable)
{
    ReferenceList list;
    checkLineListCase(list, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, ReferenceTable, testing::ValuesIn(lineListCases()), lineListCaseName);

TEST(ReferenceText, EndsAtTheFirstNul)
{
    using namespace std::string_literals;
    EXPECT_EQ(reference::textOfFile("a\r\nb\0c\r\n"s), "a\r\nb");
    EXPECT_EQ(reference::textOfFile("\0a"s), "");
    // The NUL cuts a CR off from the LF after it: the CR is a break of its own.
    EXPECT_EQ(reference::textOfFile("a\r\0\nb"s), "a\r\n");
}

TEST(ReferenceText, LfThenCrIsTwoBreaks)
{
    const reference::Pane pane("a\n\rb");
    EXPECT_EQ(pane.bytes(), "a\r\n\r\nb");
    EXPECT_EQ(pane.count(), 3);
    EXPECT_EQ(pane.line(1), "");
}

TEST(ReferenceText, CountsTheEmptyPieceOnlyBeforeABreak)
{
    EXPECT_EQ(reference::Pane("").count(), 0);
    EXPECT_EQ(reference::Pane("\r").count(), 1);
    EXPECT_EQ(reference::Pane("\r\r").count(), 2);
    EXPECT_EQ(reference::Pane("x\ry").count(), 2);
    EXPECT_FALSE(reference::Pane("x\ry").hasFinalBreak());
    EXPECT_TRUE(reference::Pane("x\n").hasFinalBreak());
}

} // namespace
