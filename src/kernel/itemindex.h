// The Logger's duplicate index: the set of logged items keyed by kind and
// path, so that adding an item and dropping one cost constant time however
// long the log is.
//
// The index holds pointers to items it does not own; the caller keeps each
// item alive and unchanged while it is in the index (the Logger's deque never
// moves an item). One flat table of (hash, pointer) slots, probed linearly
// and at most half full: looking up or adding an item touches one or two
// cache lines, where a node-based set chases three pointers, and a million
// items cost one allocation instead of a million.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace uninstall {

struct LogItem;

class ItemIndex {
  public:
    // Makes room for `count` items in all without growing again. May throw
    // std::bad_alloc; the index is then unchanged.
    void reserve(std::size_t count);
    // Adds `item` unless an item of the same kind and path is there. True
    // when added. May throw std::bad_alloc; the index is then unchanged.
    bool insert(const LogItem* item);
    // Removes `item` itself (by address); nothing happens when it is not in
    // the index, even if an equal item is.
    void erase(const LogItem* item);
    // Removes every item.
    void clear();
    std::size_t size() const { return count; }

  private:
    struct Slot {
        std::uint64_t hash = 0;
        const LogItem* item = nullptr;  // null: the slot is free
    };

    static std::uint64_t hashOf(const LogItem& item);
    // Rebuilds the table with `capacity` slots (a power of two).
    void rehash(std::size_t capacity);

    std::vector<Slot> slots;  // empty, or a power of two in size
    std::size_t count = 0;
};

}  // namespace uninstall
