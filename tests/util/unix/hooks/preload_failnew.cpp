// SPDX-License-Identifier: MIT
// Preloaded into a run (LD_PRELOAD): once a thread has unlinked a file
// (unlink or unlinkat), the next memory request of that thread through
// operator new fails with std::bad_alloc, once. It plays a machine that runs out of memory in the
// middle of a removal, deterministically.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <new>

namespace {

thread_local bool armed = false;
bool spent = false;

void* allocate(std::size_t size) {
    if (armed && !spent) {
        armed = false;
        spent = true;
        throw std::bad_alloc();
    }
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

}  // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}

void* operator new[](std::size_t size) {
    return allocate(size);
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete[](void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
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
