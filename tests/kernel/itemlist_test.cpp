// SPDX-License-Identifier: MIT
#include "kernel/itemlist.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace uninstall {
namespace {

std::vector<int> kinds(const ItemList& list) {
    std::vector<int> out;
    for (const LogItem& item : list.items()) {
        out.push_back(item.kind);
    }
    return out;
}

// The list against a deque doing the same things: growth at either end,
// taking from the front, and keeping a subset, in every mix.
TEST(ItemListTest, BehavesLikeADequeThroughGrowthAtBothEnds) {
    ItemList list;
    std::deque<int> model;
    // The fixed start value makes every run take the same steps; unsigned overflow wraps, which is
    // well defined.
    unsigned state = 12345;
    for (int step = 0; step < 20000; ++step) {
        state = state * 1103515245u + 12345u;
        // Higher bits are used since the low bits of such a generator repeat quickly. Of ten
        // values, four push back, two push front and two pop; the rest, and pops on an empty list,
        // only reach the retain test.
        const unsigned op = (state >> 16) % 10;
        if (op < 4) {
            list.pushBack(LogItem{step, L""});
            model.push_back(step);
        } else if (op < 6) {
            list.pushFront(LogItem{step, L""});
            model.push_front(step);
        } else if (op < 8 && !model.empty()) {
            ASSERT_EQ(list.front().kind, model.front());
            list.popFront();
            model.pop_front();
        } else if (step % 1000 == 999) {
            // The predicate gets positions, not items: of five items, those at 0, 2 and 3 stay.
            list.retain([](std::size_t i) { return i % 3 != 1; });
            std::deque<int> kept;
            for (std::size_t i = 0; i < model.size(); ++i) {
                if (i % 3 != 1) {
                    kept.push_back(model[i]);
                }
            }
            model = kept;
        }
        // Only sizes are compared at each step; the full order is checked once after the loop.
        ASSERT_EQ(list.size(), model.size()) << step;
    }
    EXPECT_EQ(kinds(list), std::vector<int>(model.begin(), model.end()));
    ItemList moved = std::move(list);
    EXPECT_EQ(moved.size(), model.size());
    EXPECT_TRUE(list.empty());  // NOLINT(bugprone-use-after-move): moved-from is empty
    moved.clear();
    EXPECT_TRUE(moved.empty());
    moved.pushFront(LogItem{7, L""});
    EXPECT_EQ(kinds(moved), std::vector<int>{7});
}

TEST(ItemListTest, ReservedRoomKeepsTheItemsInPlace) {
    ItemList list;
    list.reserveBack(100000);
    list.pushBack(LogItem{0, L""});
    // Taken after the first push; the 99999 pushes that follow exactly fill the reserved room, so
    // a move to other storage would show as a changed address.
    const LogItem* first = list.items().data();
    for (int i = 1; i < 100000; ++i) {
        list.pushBack(LogItem{i, L""});
    }
    EXPECT_EQ(list.items().data(), first);
    EXPECT_EQ(list.items().back().kind, 99999);
}

}  // namespace
}  // namespace uninstall
