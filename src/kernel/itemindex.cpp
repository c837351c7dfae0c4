// SPDX-License-Identifier: MIT
#include "kernel/itemindex.h"

#include <cstring>
#include <cwchar>
#include <new>
#include <utility>

namespace uninstall {

namespace {

constexpr std::size_t kMinimumCapacity = 16;
// How far the lookups run ahead of the insertions in insertAll.
constexpr std::size_t kLookAhead = 16;
// The kind takes the low three bits of Slot::lengthAndKind.
constexpr unsigned kKindBits = 3;
constexpr std::size_t kMaxLength = (std::size_t{1} << (32 - kKindBits)) - 1;

// Slots for `count` items with at least half the table free.
std::size_t capacityFor(std::size_t count) {
    std::size_t capacity = kMinimumCapacity;
    while (capacity / 2 < count) {
        capacity *= 2;
    }
    return capacity;
}

std::uint64_t load64(const unsigned char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// The 128-bit product of a and b, folded to 64 bits.
std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

constexpr std::uint64_t kSeed0 = 0xa0761d6478bd642fULL;
constexpr std::uint64_t kSeed1 = 0xe7037ed1a0b428dbULL;
constexpr std::uint64_t kSeed2 = 0x8ebc6af09c88c6e3ULL;

// A hash of kind and path that reads 32 bytes a step in two independent
// lanes: a path of UTF-32 text is long in bytes, and the C++ library's
// byte-at-a-time string hash was a sixth of the reading time of a big log.
std::uint64_t hashItem(int kind, std::wstring_view path) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(path.data());
    std::size_t left = path.size() * sizeof(wchar_t);
    std::uint64_t a = kSeed0 ^ static_cast<std::uint64_t>(kind);
    std::uint64_t b = kSeed1 ^ left;
    for (; left >= 32; bytes += 32, left -= 32) {
        a = mix(load64(bytes) ^ kSeed1, load64(bytes + 8) ^ a);
        b = mix(load64(bytes + 16) ^ kSeed2, load64(bytes + 24) ^ b);
    }
    for (; left >= 8; bytes += 8, left -= 8) {
        a = mix(load64(bytes) ^ kSeed1, a ^ kSeed2);
    }
    if (left != 0) {
        // Whole code units only: one 32-bit unit is left.
        std::uint32_t unit;
        std::memcpy(&unit, bytes, sizeof unit);
        a = mix(unit ^ kSeed2, a ^ kSeed1);
    }
    return mix(a ^ kSeed2, b ^ kSeed0);
}

}  // namespace

std::uint32_t ItemIndex::hashOf(const LogItem& item) {
    const std::uint64_t hash = hashItem(item.kind, item.path);
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

ItemIndex::Slot ItemIndex::slotFor(const LogItem& item, std::uint32_t hash) {
    // A log is under 2 GiB, so no logged path comes near this; a path
    // added in memory that does is refused like any allocation too large.
    if (item.path.size() > kMaxLength) {
        throw std::bad_alloc();
    }
    return Slot{item.path.data(), hash,
                static_cast<std::uint32_t>(item.path.size() << kKindBits) |
                    static_cast<std::uint32_t>(item.kind)};
}

bool ItemIndex::sameItem(const Slot& slot, const Slot& key) const {
    return slot.hash == key.hash && slot.lengthAndKind == key.lengthAndKind &&
           std::wmemcmp(slot.path, key.path, key.lengthAndKind >> kKindBits) == 0;
}

void ItemIndex::reserve(std::size_t total) {
    const std::size_t capacity = capacityFor(total);
    if (capacity > slots.size()) {
        rehash(capacity);
    }
}

void ItemIndex::rehash(std::size_t capacity) {
    std::vector<Slot, BulkAllocator<Slot>> table(capacity);
    const std::size_t mask = capacity - 1;
    for (const Slot& slot : slots) {
        if (slot.path == nullptr) {
            continue;
        }
        std::size_t i = slot.hash & mask;
        while (table[i].path != nullptr) {
            i = (i + 1) & mask;
        }
        table[i] = slot;
    }
    slots = std::move(table);
}

bool ItemIndex::place(const Slot& key) {
    const std::size_t mask = slots.size() - 1;
    std::size_t i = key.hash & mask;
    while (slots[i].path != nullptr) {
        if (sameItem(slots[i], key)) {
            return false;
        }
        i = (i + 1) & mask;
    }
    slots[i] = key;
    ++count;
    return true;
}

bool ItemIndex::insert(const LogItem& item) {
    const Slot key = slotFor(item, hashOf(item));
    if (slots.size() / 2 < count + 1) {
        rehash(capacityFor(count + 1));
    }
    return place(key);
}

std::vector<bool> ItemIndex::insertAll(std::span<const LogItem> items,
                                       std::span<const std::uint32_t> hashes) {
    std::vector<bool> added(items.size());
    reserve(count + items.size());
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i + kLookAhead < items.size()) {
            __builtin_prefetch(&slots[hashes[i + kLookAhead] & mask]);
        }
        added[i] = place(slotFor(items[i], hashes[i]));
    }
    return added;
}

void ItemIndex::erase(const LogItem& item) {
    if (count == 0) {
        return;
    }
    const std::size_t mask = slots.size() - 1;
    const Slot key = slotFor(item, hashOf(item));
    std::size_t hole = key.hash & mask;
    const std::uint32_t lengthAndKind = key.lengthAndKind;
    while (slots[hole].path != item.path.data() || slots[hole].lengthAndKind != lengthAndKind) {
        if (slots[hole].path == nullptr) {
            return;
        }
        hole = (hole + 1) & mask;
    }
    // Close the gap: every later slot of the same run whose home lies at or
    // before the hole moves into it, so no lookup stops short at a free slot.
    for (std::size_t next = (hole + 1) & mask; slots[next].path != nullptr;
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

ItemIndex::ItemIndex(ItemIndex&& other) noexcept
    : slots(std::move(other.slots)), count(std::exchange(other.count, 0)) {}

ItemIndex& ItemIndex::operator=(ItemIndex&& other) noexcept {
    slots = std::move(other.slots);
    count = std::exchange(other.count, 0);
    return *this;
}

void ItemIndex::clear() {
    slots.clear();
    slots.shrink_to_fit();
    count = 0;
}

}  // namespace uninstall
