// SPDX-License-Identifier: MIT
#include "util/unix/handles.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace uninstall {

namespace {

// The highest descriptor tried when neither /proc nor the descriptor limit
// tells which are open: the usual hard limit of a Linux system.
constexpr unsigned long kHighestDescriptorWithoutLimit = (1UL << 20) - 1;

}  // namespace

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

void closeDescriptorRange(unsigned first, unsigned last) {
    if (first > last) {
        return;
    }
    if (::close_range(first, last, 0) != 0) {
        closeListedDescriptors(first, last);
    }
}

void closeListedDescriptors(unsigned first, unsigned last) {
    std::vector<unsigned> open;
    if (DirectoryStream listing{::opendir("/proc/self/fd")}) {
        const unsigned own = static_cast<unsigned>(::dirfd(listing.get()));
        while (const dirent* entry = ::readdir(listing.get())) {
            char* end = nullptr;
            const unsigned long number = std::strtoul(entry->d_name, &end, 10);
            if (*entry->d_name != '.' && *end == '\0' && number != own && number >= first &&
                number <= last) {
                open.push_back(static_cast<unsigned>(number));
            }
        }
    } else {
        // Without /proc every number is tried, up to the highest one the
        // process could have opened.
        const long limit = ::sysconf(_SC_OPEN_MAX);
        const unsigned long ceiling =
            limit > 0 ? static_cast<unsigned long>(limit) - 1 : kHighestDescriptorWithoutLimit;
        const unsigned highest = ceiling < last ? static_cast<unsigned>(ceiling) : last;
        for (unsigned fd = first; fd <= highest && fd >= first; ++fd) {
            open.push_back(fd);
        }
    }
    for (const unsigned fd : open) {
        ::close(static_cast<int>(fd));
    }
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
