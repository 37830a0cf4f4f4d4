// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/textformat.h"
#include "lines/liveindex.h"
#include "lines/memorylinelist.h"
#include "support/linelist_cases.h"
#include "support/panetext.h"

#include <gtest/gtest.h>
#include <random>

namespace {

class MemoryLineListTable : public testing::TestWithParam<LineListCase>
{
};

TEST_P(MemoryLineListTable, GivesTheTextOfTheTable)
{
    MemoryLineList list;
    checkLineListCase(list, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, MemoryLineListTable, testing::ValuesIn(lineListCases()),
                         lineListCaseName);

// Removing from anywhere, appending at the end: the index must always agree with a plain list.
TEST(LiveIndex, FindsTheLiveLineOfEachRankLikeAPlainList)
{
    std::mt19937 random(7);
    for (const std::size_t initial : {0u, 1u, 2u, 5u, 64u, 1000u}) {
        LiveIndex index;
        index.reset(initial);
        std::vector<std::size_t> live(initial);
        for (std::size_t i = 0; i < initial; ++i)
            live[i] = i;
        for (int step = 0; step < 3000; ++step) {
            if (live.empty() || random() % 3 == 0) {
                live.push_back(index.slotCount());
                index.pushLive();
            } else {
                const std::size_t rank = random() % live.size();
                ASSERT_EQ(index.slotOfRank(rank), live[rank]);
                index.kill(live[rank]);
                live.erase(live.begin() + std::ptrdiff_t(rank));
            }
            ASSERT_EQ(index.liveCount(), live.size());
        }
        for (std::size_t rank = 0; rank < live.size(); ++rank)
            ASSERT_EQ(index.slotOfRank(rank), live[rank]);
    }
}

TEST(MemoryLineList, HoldsABaseInLittleMoreThanItsBytes)
{
    std::string bytes;
    for (int i = 0; i < 20000; ++i)
        bytes +=
            "A stored question of some eighty characters, as a base holds many of them [x]\r\n";
    const std::size_t size = bytes.size();
    MemoryLineList list;
    list.load(std::move(bytes));
    EXPECT_EQ(list.count(), 20000);
    EXPECT_LT(list.memoryUsage(), size * 3 / 2);
}

} // namespace

// A change rolled back leaves the list as it was at the mark, whatever the change did: lines
// removed anywhere, replaced, appended past the end of a word of the index, the last line's
// break. A change kept stays. Random changes against the text before them, with fixed seeds.
TEST(MemoryLineList, AChangeRolledBackLeavesTheListAsItWasAtTheMark)
{
    std::mt19937 random(1256);
    for (int round = 0; round < 300; ++round) {
        const int size = int(random() % 200);
        std::string text;
        for (int i = 0; i < size; ++i)
            text += "line " + std::to_string(i) + (i + 1 < size || random() % 2 ? "\r\n" : "");
        MemoryLineList list;
        list.load(text);
        // Changes kept before the mark must survive the rollback.
        if (list.count() > 0 && random() % 2)
            list.remove(int(random() % std::uint32_t(list.count())));
        list.append("kept before the mark");
        const std::string before = paneBytes(list);
        const int countBefore = list.count();

        list.markChange();
        const int changes = int(random() % 150);
        for (int c = 0; c < changes; ++c) {
            const int at = list.count() > 0 ? int(random() % std::uint32_t(list.count())) : 0;
            switch (random() % 4) {
            case 0:
            case 1:
                list.remove(at);
                break;
            case 2:
                list.replace(at, "replaced " + std::to_string(c));
                break;
            default:
                list.append(c % 5 == 0 ? "" : "appended " + std::to_string(c));
            }
        }
        const std::string changed = paneBytes(list);
        if (round % 3 == 0) {
            list.keepChange();
            list.rollBack(); // nothing to roll back once kept
            EXPECT_EQ(paneBytes(list), changed) << "round " << round;
            continue;
        }
        list.rollBack();
        ASSERT_EQ(paneBytes(list), before) << "round " << round;
        ASSERT_EQ(list.count(), countBefore);
        const PaneText expected = parseText(before);
        for (int i = 0; i < list.count(); ++i)
            ASSERT_EQ(list.line(i), expected.lines[std::size_t(i)]);
        // And it works on as any list does.
        list.append("after");
        EXPECT_EQ(list.line(list.count() - 1), "after");
    }
}
