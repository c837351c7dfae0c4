// SPDX-License-Identifier: MIT
// Preloaded into the uninstaller to play a kernel that gives no mount ids:
// statx() never reports STATX_MNT_ID. With SHIM_NO_MOUNTINFO set in the
// environment, /proc/self/mountinfo cannot be opened either, as on a system
// without /proc mounted in full.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

bool hidden(const char* path) {
    return std::getenv("SHIM_NO_MOUNTINFO") != nullptr && path != nullptr &&
           std::strcmp(path, "/proc/self/mountinfo") == 0;
}

mode_t modeArgument(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(args, mode_t) : 0;
}

template <class Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int statx(int dirfd, const char* path, int flags, unsigned int mask,
                     struct statx* buffer) {
    using Real = int (*)(int, const char*, int, unsigned int, struct statx*);
    static const Real real = next<Real>("statx");
    const int result = real(dirfd, path, flags, mask & ~STATX_MNT_ID, buffer);
    if (result == 0) {
        buffer->stx_mask &= ~STATX_MNT_ID;
        buffer->stx_mnt_id = 0;
    }
    return result;
}

extern "C" int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    if (hidden(path)) {
        errno = ENOENT;
        return -1;
    }
    using Real = int (*)(const char*, int, ...);
    static const Real real = next<Real>("open");
    return real(path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    if (hidden(path)) {
        errno = ENOENT;
        return -1;
    }
    using Real = int (*)(const char*, int, ...);
    static const Real real = next<Real>("open64");
    return real(path, flags, mode);
}
