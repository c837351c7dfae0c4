// SPDX-License-Identifier: MIT
// Preloaded into a run (LD_PRELOAD): the moment the program has opened the
// path in $SWAP_WATCH, the symbolic link $SWAP_LINK is replaced, in one
// rename, by a link to $SWAP_TARGET. It plays someone who swaps a name just
// after the program looked at it, deterministically.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool swapped = false;

void swapAfterOpening(const char* path) {
    const char* watch = std::getenv("SWAP_WATCH");
    const char* link = std::getenv("SWAP_LINK");
    const char* target = std::getenv("SWAP_TARGET");
    if (swapped || watch == nullptr || link == nullptr || target == nullptr ||
        std::strcmp(path, watch) != 0) {
        return;
    }
    swapped = true;
    const std::string temporary = std::string(link) + ".swap";
    if (symlink(target, temporary.c_str()) == 0) {
        rename(temporary.c_str(), link);
    }
}

template <class Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

mode_t modeOf(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    const int fd = next<int (*)(const char*, int, ...)>("open")(path, flags, mode);
    if (fd >= 0) {
        swapAfterOpening(path);
    }
    return fd;
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    const int fd = next<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
    if (fd >= 0) {
        swapAfterOpening(path);
    }
    return fd;
}

}  // extern "C"
