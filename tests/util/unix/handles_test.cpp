// SPDX-License-Identifier: MIT
#include "util/unix/handles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <vector>

namespace uninstall {
namespace {

bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

// Both ways close exactly the range: with close_range() and, as on a
// kernel before 5.9, from the list in /proc/self/fd.
TEST(HandlesTest, ClosingARangeClosesItAndNothingElse) {
    const std::function<void(unsigned, unsigned)> ways[] = {closeDescriptorRange,
                                                            closeListedDescriptors};
    for (const auto& close : ways) {
        std::vector<int> fds;
        for (int i = 0; i < 4; ++i) {
            fds.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
            ASSERT_GE(fds.back(), 0);
        }
        std::sort(fds.begin(), fds.end());
        close(static_cast<unsigned>(fds[1]), static_cast<unsigned>(fds[2]));
        EXPECT_TRUE(isOpen(fds[0]));
        EXPECT_FALSE(isOpen(fds[1]));
        EXPECT_FALSE(isOpen(fds[2]));
        EXPECT_TRUE(isOpen(fds[3]));
        ::close(fds[0]);
        ::close(fds[3]);
    }
}

}  // namespace
}  // namespace uninstall
