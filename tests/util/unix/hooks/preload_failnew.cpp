// SPDX-License-Identifier: MIT
// Preloaded into a run (LD_PRELOAD): once a thread has unlinked a file
// (unlink or unlinkat), the next memory request of that thread fails, once:
// through operator new, as std::bad_alloc. It plays a machine that runs out of memory in the
// middle of a removal, deterministically.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace {

thread_local bool armed = false;
bool spent = false;

}  // namespace

// The C++ runtime may be linked into the program statically, so its
// operator new cannot be replaced from here; it takes its memory from
// malloc, which can. A null result makes operator new throw std::bad_alloc.
extern "C" void* __libc_malloc(std::size_t size);

extern "C" void* malloc(std::size_t size) {
    if (armed && !spent) {
        armed = false;
        spent = true;
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}

extern "C" int unlink(const char* path) {
    using Unlink = int (*)(const char*);
    static const Unlink next = reinterpret_cast<Unlink>(dlsym(RTLD_NEXT, "unlink"));
    const int result = next(path);
    if (result == 0 && !spent) {
        armed = true;
    }
    return result;
}

extern "C" int unlinkat(int directory, const char* path, int flags) {
    using Unlinkat = int (*)(int, const char*, int);
    static const Unlinkat next = reinterpret_cast<Unlinkat>(dlsym(RTLD_NEXT, "unlinkat"));
    const int result = next(directory, path, flags);
    if (result == 0 && !spent) {
        armed = true;
    }
    return result;
}
