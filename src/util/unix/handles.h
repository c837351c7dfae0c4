// SPDX-License-Identifier: MIT
// Owners of the C library's and the kernel's handles: a descriptor, a
// directory stream, a block from malloc. Every one the program holds is held
// by one of these, so that no early return and no exception leaks it.
// Not thread-safe; a handle belongs to one thread at a time.
#pragma once

#include <dirent.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace uninstall {

// Owns a POSIX descriptor; closes it on destruction.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();

    int get() const { return fd; }
    bool valid() const { return fd >= 0; }
    int release() {
        int old = fd;
        fd = -1;
        return old;
    }
    // Closes the descriptor; returns close()'s result (0 or -1). Either way
    // the object lets go of the number: Linux frees it even when close()
    // reports an error, and closing it again could hit a reused descriptor.
    int close();

  private:
    int fd = -1;
};

struct DirectoryStreamCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Owns a directory stream from opendir()/fdopendir(); closes it (and the
// descriptor fdopendir() took over) on destruction. Null when the open
// failed.
using DirectoryStream = std::unique_ptr<DIR, DirectoryStreamCloser>;

struct MallocFree {
    void operator()(void* block) const { std::free(block); }
};

// Owns memory the C library allocated with malloc() for the caller
// (getcwd(nullptr, 0), realpath(path, nullptr), ...).
template <class T>
using MallocPtr = std::unique_ptr<T, MallocFree>;

// Writes all of `bytes` to `fd`, again after a signal or a short write.
// Returns 0, or the errno of the write that failed (EIO where one wrote
// nothing without an error).
int writeAll(int fd, std::string_view bytes);

// Closes every open descriptor numbered from `first` to `last` (both
// included). Through close_range() where the kernel has it (Linux 5.9);
// before that through closeListedDescriptors().
void closeDescriptorRange(unsigned first, unsigned last);

// closeDescriptorRange() without close_range(): closes the descriptors of
// the range that /proc/self/fd lists, or, where that cannot be read, every
// number of the range up to the highest a process may open.
void closeListedDescriptors(unsigned first, unsigned last);

}  // namespace uninstall
