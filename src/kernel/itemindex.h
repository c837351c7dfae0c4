// SPDX-License-Identifier: MIT
// The Logger's duplicate index: the set of logged items keyed by kind and
// path, so that adding an item and dropping one cost constant time however
// long the log is.
//
// The index borrows each item's path characters: the caller keeps them in
// place and unchanged while the item is in the index (the Logger never moves
// them, even when its item list grows), and their address tells an item
// from an equal one. One flat table of 16-byte slots in a bulk block,
// probed linearly and at most half full: a lookup touches one cache line,
// and a million items cost one allocation instead of a million.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "kernel/itemlist.h"
#include "util/unix/bulkmemory.h"

namespace uninstall {

class ItemIndex {
  public:
    ItemIndex() = default;
    ItemIndex(ItemIndex&& other) noexcept;
    ItemIndex& operator=(ItemIndex&& other) noexcept;

    // Makes room for `count` items in all without growing again. May throw
    // std::bad_alloc; the index is then unchanged.
    void reserve(std::size_t count);
    // Adds `item` unless an item of the same kind and path is there. True
    // when added. May throw std::bad_alloc (no room, or a path of 2^29 code
    // units and more); the index is then unchanged.
    bool insert(const LogItem& item);
    // The hash the index files `item` under. A reader computes it while the
    // item's path is still in the processor's cache, for insertAll().
    static std::uint32_t hashOf(const LogItem& item);
    // Adds `items` in order, as insert() would one at a time, and tells for
    // each whether it was added; hashes[i] is hashOf(items[i]). With the
    // hashes known, the paths are only read again to confirm a match, and
    // the table lookups run a few items ahead of the insertions, so that a
    // large log waits for memory once per batch of cache misses rather than
    // once per item. May throw std::bad_alloc (no room for the table, or a
    // path of 2^29 code units and more); the items before the failing one
    // then stay added.
    std::vector<bool> insertAll(std::span<const LogItem> items,
                                std::span<const std::uint32_t> hashes);
    // Removes `item` itself (the entry of its kind whose path characters are
    // item.path's);
    // nothing happens when it is not in the index, even if an equal item is.
    void erase(const LogItem& item);
    // Removes every item.
    void clear();
    std::size_t size() const { return count; }

  private:
    struct Slot {
        const wchar_t* path = nullptr;  // null: the slot is free
        std::uint32_t hash = 0;         // its low bits pick the home slot
        std::uint32_t lengthAndKind = 0;
    };

    static Slot slotFor(const LogItem& item, std::uint32_t hash);
    bool sameItem(const Slot& slot, const Slot& key) const;
    // Adds `key` unless an equal item is there; the table has room.
    bool place(const Slot& key);
    // Rebuilds the table with `capacity` slots (a power of two).
    void rehash(std::size_t capacity);

    std::vector<Slot, BulkAllocator<Slot>> slots;  // empty, or a power of two in size
    std::size_t count = 0;
};

}  // namespace uninstall
