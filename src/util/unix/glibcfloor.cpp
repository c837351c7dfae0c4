// SPDX-License-Identifier: MIT
#include "util/unix/glibcfloor.h"

#include <fcntl.h>
#include <link.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

// The version every symbol of the oldest glibc of the architecture carries,
// and the structure version the stat family took before 2.33.
#if defined(__x86_64__)
#define FLOOR_VERSION "GLIBC_2.2.5"
constexpr int kStatVersion = 1;  // _STAT_VER_LINUX
#elif defined(__aarch64__)
#define FLOOR_VERSION "GLIBC_2.17"
constexpr int kStatVersion = 0;  // _STAT_VER_KERNEL
#else
#error "no glibc floor is known for this architecture"
#endif

// Declares OURS as the oldest version of the C library's NAME: a reference
// to OURS becomes a reference to NAME@FLOOR_VERSION.
#define FLOOR_BIND(ours, name) __asm__(".symver " #ours ", " #name "@" FLOOR_VERSION)

extern "C" {

int floor_xstat(int version, const char* path, struct stat* buf);
int floor_lxstat(int version, const char* path, struct stat* buf);
int floor_fxstat(int version, int fd, struct stat* buf);
int floor_fxstatat(int version, int dirfd, const char* path, struct stat* buf, int flags);
int floor_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
int floor_pthread_join(pthread_t, void**);
int floor_pthread_once(pthread_once_t*, void (*)());
int floor_pthread_key_create(pthread_key_t*, void (*)(void*));
int floor_pthread_sigmask(int, const sigset_t*, sigset_t*);
void* floor_dlopen(const char*, int);
void* floor_dlsym(void*, const char*);
char* floor_dlerror();
int floor_dlinfo(void*, int, void*);

using MainFunction = int (*)(int, char**, char**);
using InitFunction = void (*)(int, char**, char**);
using FiniFunction = void (*)();
int floor_libc_start_main(MainFunction main, int argc, char** argv, InitFunction init,
                          FiniFunction fini, FiniFunction rtldFini, void* stackEnd);

// What the start files and the linker give every executable.
__attribute__((visibility("hidden"))) void _init();
__attribute__((visibility("hidden"))) extern const InitFunction __init_array_start[];
__attribute__((visibility("hidden"))) extern const InitFunction __init_array_end[];

}  // extern "C"

FLOOR_BIND(floor_xstat, __xstat);
FLOOR_BIND(floor_lxstat, __lxstat);
FLOOR_BIND(floor_fxstat, __fxstat);
FLOOR_BIND(floor_pthread_create, pthread_create);
FLOOR_BIND(floor_pthread_join, pthread_join);
FLOOR_BIND(floor_pthread_once, pthread_once);
FLOOR_BIND(floor_pthread_key_create, __pthread_key_create);
FLOOR_BIND(floor_pthread_sigmask, pthread_sigmask);
FLOOR_BIND(floor_dlopen, dlopen);
FLOOR_BIND(floor_dlsym, dlsym);
FLOOR_BIND(floor_dlerror, dlerror);
FLOOR_BIND(floor_libc_start_main, __libc_start_main);
// __fxstatat came in 2.4 on x86-64, with the first aarch64 glibc there.
#if defined(__x86_64__)
__asm__(".symver floor_fxstatat, __fxstatat@GLIBC_2.4");
#else
FLOOR_BIND(floor_fxstatat, __fxstatat);
#endif
// dlinfo came in 2.3.3 on x86-64, with the first aarch64 glibc there.
#if defined(__x86_64__)
__asm__(".symver floor_dlinfo, dlinfo@GLIBC_2.3.3");
#else
FLOOR_BIND(floor_dlinfo, dlinfo);
#endif

namespace {

// What glibc before 2.34 got from the start code of the program: the
// initialisers of the executable itself (the dynamic linker runs those of
// the libraries). Since 2.34 the C library finds them on its own unless it
// is given this.
void runInitialisers(int argc, char** argv, char** envp) {
    _init();
    for (const InitFunction* function = __init_array_start; function != __init_array_end;
         ++function) {
        (*function)(argc, argv, envp);
    }
}

struct ObjectSearch {
    std::uintptr_t address;
    dl_find_object* result;
};

int findObject(dl_phdr_info* info, std::size_t, void* data) {
    auto* search = static_cast<ObjectSearch*>(data);
    std::uintptr_t start = std::numeric_limits<std::uintptr_t>::max();
    std::uintptr_t end = 0;
    bool inside = false;
    const ElfW(Phdr)* exceptionTables = nullptr;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_LOAD) {
            const std::uintptr_t from = info->dlpi_addr + segment.p_vaddr;
            const std::uintptr_t to = from + segment.p_memsz;
            inside = inside || (search->address >= from && search->address < to);
            start = from < start ? from : start;
            end = to > end ? to : end;
        } else if (segment.p_type == PT_GNU_EH_FRAME) {
            exceptionTables = &segment;
        }
    }
    if (!inside) {
        return 0;
    }
    *search->result = dl_find_object{};
    search->result->dlfo_map_start = reinterpret_cast<void*>(start);
    search->result->dlfo_map_end = reinterpret_cast<void*>(end);
    search->result->dlfo_eh_frame =
        exceptionTables == nullptr
            ? nullptr
            : reinterpret_cast<void*>(info->dlpi_addr + exceptionTables->p_vaddr);
    return 1;
}

statx_timestamp toStatxTimestamp(const timespec& time) {
    return statx_timestamp{time.tv_sec, static_cast<std::uint32_t>(time.tv_nsec), 0};
}

using StatxFunction = int (*)(int, const char*, int, unsigned int, struct statx*);

// The C library's statx where it has one (2.28 and later), or one preloaded
// in its place: a program that is handed a statx of its own by LD_PRELOAD
// gets the same answers with the floor as without. Looked up once; the
// first call comes long before any fork.
StatxFunction libraryStatx() {
    static const StatxFunction found = [] {
        auto* function = reinterpret_cast<StatxFunction>(floor_dlsym(RTLD_DEFAULT, "statx"));
        // A failed lookup leaves its message behind for the next dlerror().
        floor_dlerror();
        return function;
    }();
    return found;
}

// The flags fstatat() understands out of those statx() takes; the sync
// flags only matter on network file systems and are met by any answer.
constexpr int kFstatatFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_EMPTY_PATH;

}  // namespace

extern "C" {

char __wrap___libc_single_threaded = 0;

int __wrap___libc_start_main(MainFunction main, int argc, char** argv, InitFunction,
                             FiniFunction fini, FiniFunction rtldFini, void* stackEnd) {
    return floor_libc_start_main(main, argc, argv, runInitialisers, fini, rtldFini, stackEnd);
}

int __wrap_stat(const char* path, struct stat* buf) {
    return floor_xstat(kStatVersion, path, buf);
}

int __wrap_lstat(const char* path, struct stat* buf) {
    return floor_lxstat(kStatVersion, path, buf);
}

int __wrap_fstat(int fd, struct stat* buf) {
    return floor_fxstat(kStatVersion, fd, buf);
}

int __wrap_fstatat(int dirfd, const char* path, struct stat* buf, int flags) {
    return floor_fxstatat(kStatVersion, dirfd, path, buf, flags);
}

// On 64-bit systems struct stat64 is struct stat.
int __wrap_stat64(const char* path, struct stat* buf) {
    return __wrap_stat(path, buf);
}

int __wrap_lstat64(const char* path, struct stat* buf) {
    return __wrap_lstat(path, buf);
}

int __wrap_fstat64(int fd, struct stat* buf) {
    return __wrap_fstat(fd, buf);
}

int __wrap_fstatat64(int dirfd, const char* path, struct stat* buf, int flags) {
    return __wrap_fstatat(dirfd, path, buf, flags);
}

int uninstall_statx_fallback(int dirfd, const char* path, int flags, unsigned int,
                             struct statx* buf) {
    if ((flags & ~(kFstatatFlags | AT_STATX_SYNC_TYPE)) != 0) {
        errno = EINVAL;
        return -1;
    }
    struct stat st;
    if (__wrap_fstatat(dirfd, path, &st, flags & kFstatatFlags) != 0) {
        return -1;
    }
    std::memset(buf, 0, sizeof *buf);
    buf->stx_mask = STATX_BASIC_STATS;
    buf->stx_blksize = static_cast<std::uint32_t>(st.st_blksize);
    buf->stx_nlink = static_cast<std::uint32_t>(st.st_nlink);
    buf->stx_uid = st.st_uid;
    buf->stx_gid = st.st_gid;
    buf->stx_mode = static_cast<std::uint16_t>(st.st_mode);
    buf->stx_ino = st.st_ino;
    buf->stx_size = static_cast<std::uint64_t>(st.st_size);
    buf->stx_blocks = static_cast<std::uint64_t>(st.st_blocks);
    buf->stx_atime = toStatxTimestamp(st.st_atim);
    buf->stx_ctime = toStatxTimestamp(st.st_ctim);
    buf->stx_mtime = toStatxTimestamp(st.st_mtim);
    buf->stx_rdev_major = major(st.st_rdev);
    buf->stx_rdev_minor = minor(st.st_rdev);
    buf->stx_dev_major = major(st.st_dev);
    buf->stx_dev_minor = minor(st.st_dev);
    return 0;
}

int __wrap_statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* buf) {
    if (const StatxFunction library = libraryStatx()) {
        return library(dirfd, path, flags, mask, buf);
    }
    if (::syscall(SYS_statx, dirfd, path, flags, mask, buf) == 0) {
        return 0;
    }
    if (errno != ENOSYS) {
        return -1;
    }
    return uninstall_statx_fallback(dirfd, path, flags, mask, buf);
}

ssize_t __wrap_getrandom(void* buf, size_t length, unsigned int flags) {
    return ::syscall(SYS_getrandom, buf, length, flags);
}

int __wrap_close_range(unsigned int first, unsigned int last, int flags) {
    return static_cast<int>(::syscall(SYS_close_range, first, last, flags));
}

int __wrap__dl_find_object(void* address, struct dl_find_object* result) {
    ObjectSearch search{reinterpret_cast<std::uintptr_t>(address), result};
    return ::dl_iterate_phdr(findObject, &search) != 0 ? 0 : -1;
}

int __wrap_pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                          void* arg) {
    return floor_pthread_create(thread, attr, start, arg);
}

int __wrap_pthread_join(pthread_t thread, void** result) {
    return floor_pthread_join(thread, result);
}

int __wrap_pthread_once(pthread_once_t* once, void (*init)()) {
    return floor_pthread_once(once, init);
}

int __wrap___pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
    return floor_pthread_key_create(key, destructor);
}

int __wrap_pthread_sigmask(int how, const sigset_t* set, sigset_t* old) {
    return floor_pthread_sigmask(how, set, old);
}

void* __wrap_dlopen(const char* file, int mode) {
    return floor_dlopen(file, mode);
}

void* __wrap_dlsym(void* handle, const char* name) {
    return floor_dlsym(handle, name);
}

char* __wrap_dlerror() {
    return floor_dlerror();
}

int __wrap_dlinfo(void* handle, int request, void* info) {
    return floor_dlinfo(handle, request, info);
}

}  // extern "C"
