#include "panes/liveindex.h"
#include "panes/memorylinelist.h"
#include "support/linelist_cases.h"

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

INSTANTIATE_TEST_SUITE_P(Cases, MemoryLineListTable, testing::ValuesIn(lineListCases()), lineListCaseName);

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
        bytes += "A stored question of some eighty characters, as a base holds many of them [x]\r\n";
    const std::size_t size = bytes.size();
    MemoryLineList list;
    list.load(std::move(bytes));
    EXPECT_EQ(list.count(), 20000);
    EXPECT_LT(list.memoryUsage(), size * 3 / 2);
}

} // namespace
