// SPDX-License-Identifier: MIT
#include "util/unix/handles.h"

#include <unistd.h>

#include <cerrno>

namespace uninstall {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd >= 0) {
            ::close(fd);
        }
        fd = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd >= 0) {
        ::close(fd);
    }
}

int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 ? errno : EIO;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

int UniqueFd::close() {
    if (fd < 0) {
        return -1;
    }
    // Linux frees the descriptor number even when close() reports an error
    // (EIO, EINTR); keeping it would later close whatever reused the number.
    const int result = ::close(fd);
    fd = -1;
    return result;
}

}  // namespace uninstall
