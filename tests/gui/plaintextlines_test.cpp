// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/cp1251.h"
#include "panes/plaintextlines.h"
#include "support/linelist_cases.h"
#include "support/panetext.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <gtest/gtest.h>

namespace {

// Runs each case of the shared line-list table against the editor-backed list, one test per case,
// named by lineListCaseName.
class PlainTextLinesTable : public testing::TestWithParam<LineListCase>
{
};

TEST_P(PlainTextLinesTable, GivesTheTextOfTheTable)
{
    // Declared before the list, so the editor is destroyed after it.
    QPlainTextEdit pane;
    PlainTextLines list(&pane);
    checkLineListCase(list, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, PlainTextLinesTable, testing::ValuesIn(lineListCases()), lineListCaseName);

TEST(PlainTextLines, ShowsTheBytesAsWindows1251)
{
    QPlainTextEdit pane;
    PlainTextLines list(&pane);
    // The bytes end with CR LF, and the expected block text leaves it out: a block's text never
    // holds the break that ends it.
    list.load("\xC2\xEE\xEF\xF0\xEE\xF1 [\xCE\xF2\xE2\xE5\xF2]\xA0\xB9\r\n");
    EXPECT_EQ(pane.document()->firstBlock().text(), QStringLiteral("Вопрос [Ответ]\u00A0№"));
}

// What the user types is written in Windows-1251, and what has no form there as "?".
TEST(PlainTextLines, TypedTextWithoutAWindows1251FormBecomesQuestionMarks)
{
    QPlainTextEdit pane;
    PlainTextLines list(&pane);
    // Set through the editor, as typing is, and not through load; the LF makes two lines, which
    // paneBytes joins with CR LF and leaves without a final break.
    pane.setPlainText(QStringLiteral("Ёлка — ель\u00A0«x» ∑ 中文 😀\nвторая"));
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.line(0), "\xA8\xEB\xEA\xE0 \x97 \xE5\xEB\xFC\xA0\xABx\xBB ? ?? ?");
    EXPECT_EQ(paneBytes(list), list.line(0) + "\r\n\xE2\xF2\xEE\xF0\xE0\xFF");
}

} // namespace
