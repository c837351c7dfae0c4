#include "kernel/itemindex.h"

#include <functional>
#include <string_view>
#include <utility>

#include "kernel/logger.h"

namespace uninstall {

namespace {

constexpr std::size_t kMinimumCapacity = 16;

// Slots for `count` items with at least half the table free.
std::size_t capacityFor(std::size_t count) {
    std::size_t capacity = kMinimumCapacity;
    while (capacity / 2 < count) {
        capacity *= 2;
    }
    return capacity;
}

}  // namespace

std::uint64_t ItemIndex::hashOf(const LogItem& item) {
    const std::uint64_t h = std::hash<std::wstring_view>()(item.path);
    return h ^ (static_cast<std::uint64_t>(item.kind) * 0x9e3779b97f4a7c15ULL);
}

void ItemIndex::reserve(std::size_t total) {
    const std::size_t capacity = capacityFor(total);
    if (capacity > slots.size()) {
        rehash(capacity);
    }
}

void ItemIndex::rehash(std::size_t capacity) {
    std::vector<Slot> table(capacity);
    const std::size_t mask = capacity - 1;
    for (const Slot& slot : slots) {
        if (slot.item == nullptr) {
            continue;
        }
        std::size_t i = slot.hash & mask;
        while (table[i].item != nullptr) {
            i = (i + 1) & mask;
        }
        table[i] = slot;
    }
    slots = std::move(table);
}

bool ItemIndex::insert(const LogItem* item) {
    if (slots.size() / 2 < count + 1) {
        rehash(capacityFor(count + 1));
    }
    const std::uint64_t hash = hashOf(*item);
    const std::size_t mask = slots.size() - 1;
    std::size_t i = hash & mask;
    while (const LogItem* other = slots[i].item) {
        if (slots[i].hash == hash && other->kind == item->kind && other->path == item->path) {
            return false;
        }
        i = (i + 1) & mask;
    }
    slots[i] = Slot{hash, item};
    ++count;
    return true;
}

void ItemIndex::erase(const LogItem* item) {
    if (count == 0) {
        return;
    }
    const std::size_t mask = slots.size() - 1;
    std::size_t hole = hashOf(*item) & mask;
    while (slots[hole].item != item) {
        if (slots[hole].item == nullptr) {
            return;
        }
        hole = (hole + 1) & mask;
    }
    // Close the gap: every later slot of the same run whose home lies at or
    // before the hole moves into it, so no lookup stops short at a free slot.
    for (std::size_t next = (hole + 1) & mask; slots[next].item != nullptr;
         next = (next + 1) & mask) {
        const std::size_t home = slots[next].hash & mask;
        // Distance travelled from home, against distance from the hole.
        if (((next - home) & mask) >= ((next - hole) & mask)) {
            slots[hole] = slots[next];
            hole = next;
        }
    }
    slots[hole] = Slot{};
    --count;
}

void ItemIndex::clear() {
    slots.clear();
    count = 0;
}

}  // namespace uninstall
