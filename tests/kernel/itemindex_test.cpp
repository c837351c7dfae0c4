// SPDX-License-Identifier: MIT
#include "kernel/itemindex.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "kernel/logger.h"

namespace uninstall {
namespace {

// Many items, removed in an order that leaves holes in the middle of probe
// runs: every remaining item must still be found, every removed one not.
TEST(ItemIndexTest, FindsEveryItemThroughGrowthAndRemoval) {
    std::deque<std::wstring> paths;
    std::vector<LogItem> items;
    ItemIndex index;
    constexpr int kItems = 5000;
    for (int i = 0; i < kItems; ++i) {
        items.push_back(LogItem{i % 3, paths.emplace_back(L"/opt/p/" + std::to_wstring(i % 1700))});
    }
    int added = 0;
    for (const LogItem& item : items) {
        added += index.insert(item) ? 1 : 0;
    }
    // kind = i % 3 and path = i % 1700 repeat together every 5100 items.
    EXPECT_EQ(added, kItems);
    EXPECT_EQ(index.size(), static_cast<std::size_t>(kItems));

    for (std::size_t i = 0; i < items.size(); i += 2) {
        index.erase(items[i]);
    }
    EXPECT_EQ(index.size(), static_cast<std::size_t>(kItems / 2));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::wstring copy(items[i].path);
        const LogItem twin{items[i].kind, copy};
        EXPECT_EQ(index.insert(twin), i % 2 == 0) << i;
        if (i % 2 == 0) {
            index.erase(twin);
        }
    }
    EXPECT_EQ(index.size(), static_cast<std::size_t>(kItems / 2));
}

TEST(ItemIndexTest, EqualItemsAreOneEntryButEraseGoesByStorage) {
    const std::wstring a1 = L"/a", a2 = L"/a";
    const LogItem first{KindFile, a1};
    const LogItem twin{KindFile, a2};
    const LogItem directory{KindDirectory, a1};  // same characters, other kind
    ItemIndex index;
    EXPECT_TRUE(index.insert(first));
    EXPECT_FALSE(index.insert(twin));
    EXPECT_TRUE(index.insert(directory));
    index.erase(twin);  // not in the index: nothing happens
    EXPECT_EQ(index.size(), 2u);
    index.erase(first);
    EXPECT_EQ(index.size(), 1u);
    EXPECT_FALSE(index.insert(LogItem{KindDirectory, a2}));
    EXPECT_TRUE(index.insert(twin));
    index.clear();
    EXPECT_EQ(index.size(), 0u);
    EXPECT_TRUE(index.insert(first));
}

// The batch gives exactly what inserting one at a time gives: duplicates of
// items already there, and of earlier items of the same batch, including
// prefixes and paths that differ only in their last code unit or length.
TEST(ItemIndexTest, BatchInsertAgreesWithSingleInserts) {
    std::deque<std::wstring> paths;
    std::vector<LogItem> batch;
    auto add = [&](int kind, std::wstring path) {
        batch.push_back(LogItem{kind, paths.emplace_back(std::move(path))});
    };
    for (int i = 0; i < 3000; ++i) {
        std::wstring path = L"/opt/p/" + std::wstring(static_cast<std::size_t>(i % 7), L'x');
        path += std::to_wstring(i % 97);
        add(i % 2, path);
        if (i % 5 == 0) {
            add(i % 2, path.substr(0, path.size() - 1));
        }
    }
    add(KindFile, L"");
    add(KindFile, L"");
    const std::wstring before = L"/opt/p/x1";
    ItemIndex batched, single;
    ASSERT_TRUE(batched.insert(LogItem{KindFile, before}));
    ASSERT_TRUE(single.insert(LogItem{KindFile, before}));
    std::vector<std::uint32_t> hashes;
    for (const LogItem& item : batch) {
        hashes.push_back(ItemIndex::hashOf(item));
    }
    const std::vector<bool> added = batched.insertAll(batch, hashes);
    ASSERT_EQ(added.size(), batch.size());
    std::size_t duplicates = 0;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        EXPECT_EQ(added[i], single.insert(batch[i])) << i;
        duplicates += added[i] ? 0 : 1;
    }
    EXPECT_GT(duplicates, 100u);
    EXPECT_EQ(batched.size(), single.size());
    EXPECT_TRUE(batched.insertAll({}, {}).empty());
}

}  // namespace
}  // namespace uninstall
