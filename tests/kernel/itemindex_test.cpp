#include "kernel/itemindex.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "kernel/logger.h"

namespace uninstall {
namespace {

// Many items, removed in an order that leaves holes in the middle of probe
// runs: every remaining item must still be found, every removed one not.
TEST(ItemIndexTest, FindsEveryItemThroughGrowthAndRemoval) {
    std::deque<LogItem> items;
    ItemIndex index;
    constexpr int kItems = 5000;
    for (int i = 0; i < kItems; ++i) {
        items.push_back(LogItem{i % 3, L"/opt/p/" + std::to_wstring(i % 1700)});
    }
    int added = 0;
    for (const LogItem& item : items) {
        added += index.insert(&item) ? 1 : 0;
    }
    // kind = i % 3 and path = i % 1700 repeat together every 5100 items.
    EXPECT_EQ(added, kItems);
    EXPECT_EQ(index.size(), static_cast<std::size_t>(kItems));

    for (std::size_t i = 0; i < items.size(); i += 2) {
        index.erase(&items[i]);
    }
    EXPECT_EQ(index.size(), static_cast<std::size_t>(kItems / 2));
    for (std::size_t i = 0; i < items.size(); ++i) {
        LogItem copy = items[i];
        EXPECT_EQ(index.insert(&copy), i % 2 == 0) << i;
        if (i % 2 == 0) {
            index.erase(&copy);
        }
    }
    EXPECT_EQ(index.size(), static_cast<std::size_t>(kItems / 2));
}

TEST(ItemIndexTest, EqualItemsAreOneEntryButEraseGoesByAddress) {
    const LogItem first{KindFile, L"/a"};
    const LogItem twin{KindFile, L"/a"};
    const LogItem directory{KindDirectory, L"/a"};
    ItemIndex index;
    EXPECT_TRUE(index.insert(&first));
    EXPECT_FALSE(index.insert(&twin));
    EXPECT_TRUE(index.insert(&directory));
    index.erase(&twin);  // not in the index: nothing happens
    EXPECT_EQ(index.size(), 2u);
    index.erase(&first);
    EXPECT_TRUE(index.insert(&twin));
    index.clear();
    EXPECT_EQ(index.size(), 0u);
    EXPECT_TRUE(index.insert(&first));
}

}  // namespace
}  // namespace uninstall
