// SPDX-License-Identifier: MIT
#include "kernel/itemlist.h"

#include <algorithm>

namespace uninstall {

// A million items are tens of megabytes: the name form rides in padding.
static_assert(sizeof(LogItem) == sizeof(std::wstring_view) + alignof(std::wstring_view));

void ItemList::reserveBack(std::size_t count) {
    if (capacity - tail < count) {
        regrow(0, count);
    }
}

void ItemList::pushBack(const LogItem& item) {
    if (tail == capacity) {
        regrow(0, std::max<std::size_t>(size(), 16));
    }
    storage[tail++] = item;
}

void ItemList::pushFront(const LogItem& item) {
    if (head == 0) {
        regrow(std::max<std::size_t>(size(), 16), 0);
    }
    storage[--head] = item;
}

void ItemList::clear() {
    storage.reset();
    capacity = head = tail = 0;
}

void ItemList::regrow(std::size_t front, std::size_t back) {
    const std::size_t count = size();
    // Free room already there at either end is kept.
    front = std::max(front, head);
    back = std::max(back, capacity - tail);
    BulkArray<LogItem> grown = makeBulkArray<LogItem>(front + count + back);
    std::copy(storage.get() + head, storage.get() + tail, grown.get() + front);
    storage = std::move(grown);
    capacity = front + count + back;
    head = front;
    tail = front + count;
}

}  // namespace uninstall
