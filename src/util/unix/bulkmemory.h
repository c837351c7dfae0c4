// SPDX-License-Identifier: MIT
// Memory for the few large arrays behind a big install log: its text, read
// whole, and the duplicate index over its items.
//
// Blocks of 2 MiB and more are mapped straight from the kernel, aligned to
// 2 MiB and marked for transparent huge pages. A million-item log needs
// hundreds of megabytes at once; in 4 KiB pages that is a hundred thousand
// page faults, each a trip through the kernel (and through the hypervisor
// on a virtual machine), and a table spread over thousands of pages misses
// the TLB on nearly every lookup. Huge pages cut both by a factor of 512.
// Smaller blocks, and every block where the kernel offers no huge pages (or
// the process has opted out), come from operator new: in 4 KiB pages a fresh
// mapping would cost a fault per page every time, where the C library keeps
// and reuses what it has.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

namespace uninstall {

// Whether large blocks are mapped for huge pages: the kernel offers
// transparent huge pages ("always" or "madvise") and this process has not
// turned them off. Decided once per process.
bool hugePagesAvailable();

// At least `bytes` bytes, aligned for any object, contents unspecified.
// Throws std::bad_alloc. A block of zero bytes is still a valid pointer.
void* allocateBulk(std::size_t bytes);
// Gives back a block of allocateBulk(bytes); null is ignored.
void freeBulk(void* block, std::size_t bytes) noexcept;

// Has the kernel back `bytes` bytes from `start` (within one bulk block)
// with memory now, their contents unchanged: for a second thread running
// ahead of one about to fill the block, since faulting a fresh page in
// costs more than writing it. Only a hint; kernels before 5.14 ignore it.
void populateBulk(void* start, std::size_t bytes) noexcept;

// Owner of one bulk block; remembers its size for freeBulk.
struct BulkDeleter {
    std::size_t bytes = 0;
    void operator()(void* block) const noexcept { freeBulk(block, bytes); }
};

template <class T>
using BulkArray = std::unique_ptr<T[], BulkDeleter>;

// `count` elements of a trivial type, not initialised.
template <class T>
BulkArray<T> makeBulkArray(std::size_t count) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) {
        throw std::bad_alloc();
    }
    const std::size_t bytes = count * sizeof(T);
    return BulkArray<T>(static_cast<T*>(allocateBulk(bytes)), BulkDeleter{bytes});
}

// A stateless allocator for standard containers of large arrays.
template <class T>
struct BulkAllocator {
    using value_type = T;
    BulkAllocator() = default;
    template <class U>
    BulkAllocator(const BulkAllocator<U>&) noexcept {}
    T* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(allocateBulk(count * sizeof(T)));
    }
    void deallocate(T* block, std::size_t count) noexcept { freeBulk(block, count * sizeof(T)); }
    template <class U>
    bool operator==(const BulkAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace uninstall
