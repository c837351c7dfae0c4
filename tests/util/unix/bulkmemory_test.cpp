// SPDX-License-Identifier: MIT
#include "util/unix/bulkmemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace uninstall {
namespace {

// Blocks on both sides of the mapping threshold are whole, writable and
// apart; where huge pages are offered, large ones start on a huge-page
// boundary, so the kernel can back them with huge pages.
TEST(BulkMemoryTest, BlocksOfEverySizeAreUsable) {
    for (std::size_t bytes :
         {std::size_t{0}, std::size_t{1}, std::size_t{4096}, (std::size_t{2} << 20) - 1,
          std::size_t{2} << 20, (std::size_t{5} << 20) + 3}) {
        BulkArray<unsigned char> block = makeBulkArray<unsigned char>(bytes);
        ASSERT_NE(block.get(), nullptr) << bytes;
        std::memset(block.get(), 0xa5, bytes);
        if (bytes >= (std::size_t{2} << 20) && hugePagesAvailable()) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.get()) % (std::size_t{2} << 20), 0u)
                << bytes;
        }
        if (bytes > 0) {
            EXPECT_EQ(block[bytes - 1], 0xa5) << bytes;
        }
    }
    std::vector<int, BulkAllocator<int>> table(1 << 20);
    EXPECT_EQ(table[(1 << 20) - 1], 0);
    EXPECT_THROW(makeBulkArray<std::uint64_t>(static_cast<std::size_t>(-1) / 4), std::bad_alloc);
}

}  // namespace
}  // namespace uninstall
