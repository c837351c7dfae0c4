// SPDX-License-Identifier: MIT
// The Logger's items in removal order.
//
// One array with free room at both ends: appending (the reader), dropping
// the first item (the rollback) and the rare insertion in front all cost
// constant time, amortised. Unlike a deque of small blocks, a million items
// are one bulk block (util/unix/bulkmemory) and one contiguous span.
// Growing moves the items; nothing may keep their addresses (the duplicate
// index goes by the paths' storage, which never moves).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <utility>

#include "util/unix/bulkmemory.h"
#include "util/unix/xstring_md.h"

namespace uninstall {

// One logged item: its kind (ItemKind in kernel/logformat.h) and its path as
// logged, not normalised. The path's characters belong to the Logger and are
// followed by a zero code unit, which the view leaves out. `form` says which
// bytes name it on disk; the checks choose it before anything is removed,
// and the removal acts on that choice. It lives in the room the alignment
// of `path` leaves after `kind`, so the item costs nothing more.
struct LogItem {
    LogItem() = default;
    LogItem(int kind, std::wstring_view path) : kind(kind), path(path) {}

    int kind = 0;
    NameForm form = NameForm::Locale;
    std::wstring_view path;
};

class ItemList {
  public:
    ItemList() = default;
    ItemList(ItemList&& other) noexcept { *this = std::move(other); }
    ItemList& operator=(ItemList&& other) noexcept {
        storage = std::move(other.storage);
        capacity = std::exchange(other.capacity, 0);
        head = std::exchange(other.head, 0);
        tail = std::exchange(other.tail, 0);
        return *this;
    }

    std::span<const LogItem> items() const { return {storage.get() + head, tail - head}; }
    std::size_t size() const { return tail - head; }
    bool empty() const { return tail == head; }
    const LogItem& front() const { return storage[head]; }
    // The item at `position`, counted from the first.
    LogItem& at(std::size_t position) { return storage[head + position]; }

    // Makes room for `count` more items at the back.
    void reserveBack(std::size_t count);
    void pushBack(const LogItem& item);
    void pushFront(const LogItem& item);
    void popFront() { ++head; }
    // Keeps, in order, the items for which keep(position) is true, where
    // position counts from the first item.
    template <class Keep>
    void retain(Keep keep) {
        std::size_t out = head;
        for (std::size_t in = head; in < tail; ++in) {
            if (keep(in - head)) {
                storage[out++] = storage[in];
            }
        }
        tail = out;
    }
    void clear();

  private:
    // Moves the items into a new array with at least `front` free slots
    // before them and `back` after them.
    void regrow(std::size_t front, std::size_t back);

    BulkArray<LogItem> storage;
    std::size_t capacity = 0;
    std::size_t head = 0;  // first item
    std::size_t tail = 0;  // one past the last item
};

}  // namespace uninstall
