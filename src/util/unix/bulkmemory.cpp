// SPDX-License-Identifier: MIT
#include "util/unix/bulkmemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "util/unix/handles.h"

namespace uninstall {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

bool mapped(std::size_t bytes) {
    return bytes >= kHugePage && hugePagesAvailable();
}

// Rounded up to whole huge pages, so the tail of the block is no 4 KiB
// remnant.
std::size_t mappedLength(std::size_t bytes) {
    return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

}  // namespace

bool hugePagesAvailable() {
    static const bool available = [] {
        if (::prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) == 1) {
            return false;
        }
        const UniqueFd fd(
            ::open("/sys/kernel/mm/transparent_hugepage/enabled", O_RDONLY | O_CLOEXEC));
        if (!fd.valid()) {
            return false;
        }
        char text[128];
        const ssize_t length = ::read(fd.get(), text, sizeof text - 1);
        if (length <= 0) {
            return false;
        }
        text[length] = '\0';
        // "always [madvise] never": the bracketed word is the setting.
        return std::strstr(text, "[never]") == nullptr;
    }();
    return available;
}

void* allocateBulk(std::size_t bytes) {
    if (!mapped(bytes)) {
        return ::operator new(bytes == 0 ? 1 : bytes);
    }
    if (bytes > static_cast<std::size_t>(PTRDIFF_MAX) - 2 * kHugePage) {
        throw std::bad_alloc();
    }
    const std::size_t length = mappedLength(bytes);
    // One huge page more than needed, so that an aligned start can be cut
    // out of it; the unaligned ends go back at once.
    const std::size_t reserved = length + kHugePage;
    void* base =
        ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(base);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
    const std::size_t head = aligned - start;
    if (head != 0) {
        ::munmap(base, head);
    }
    const std::size_t tail = reserved - head - length;
    if (tail != 0) {
        ::munmap(reinterpret_cast<void*>(aligned + length), tail);
    }
    void* block = reinterpret_cast<void*>(aligned);
    // Only a hint: without transparent huge pages the block stays an
    // ordinary mapping, which works the same.
    ::madvise(block, length, MADV_HUGEPAGE);
    return block;
}

void populateBulk(void* start, std::size_t bytes) noexcept {
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14
#endif
    // madvise takes whole pages: those wholly inside the range.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(start) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(start) + bytes) & ~(page - 1);
    if (end > begin) {
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
    }
}

void freeBulk(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) {
        return;
    }
    if (!mapped(bytes)) {
        ::operator delete(block);
        return;
    }
    ::munmap(block, mappedLength(bytes));
}

}  // namespace uninstall
