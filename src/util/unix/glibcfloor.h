// SPDX-License-Identifier: MIT
// What lets the shipped programs run on glibc 2.17 and later although they
// are built against a newer glibc. Linked into `uninstall` and `mkinstalllog`
// only (cmake/glibcfloor.cmake), together with `-Wl,--wrap=NAME` for every
// NAME below: the linker then sends each reference to NAME, in this
// program's objects and in the static C++ runtime alike, to __wrap_NAME.
//
// Each __wrap_NAME behaves as the C library's NAME does:
// - functions that moved between libraries or gained a new version call the
//   oldest version of the same function (libpthread's and libdl's in 2.17,
//   `__xstat` and its kin for the stat family), which every glibc still has;
// - functions glibc 2.17 lacks (`statx`, `getrandom`, `close_range`) make
//   the system call; a kernel without it answers ENOSYS, and `statx` then
//   falls back to fstatat() exactly as glibc's own wrapper does (no mount id,
//   no birth time in stx_mask). `statx` is the C library's own (or a
//   preloaded one) wherever there is one;
// - `_dl_find_object` (2.35, the C++ unwinder's way to an object's
//   exception tables) is answered from dl_iterate_phdr(); it fills
//   dlfo_map_start, dlfo_map_end and dlfo_eh_frame, which is all the
//   unwinder reads, and leaves dlfo_link_map null;
// - `__libc_single_threaded` (2.32) stays false: the C++ runtime then always
//   takes its thread-safe paths;
// - `__libc_start_main` calls the oldest version and hands it the program's
//   initialisers to run, since a glibc older than 2.34 runs only what the
//   start code gives it, and the start files of 2.34 and later give nothing.
// Programs built without the floor (the tests, the sanitizer builds) do not
// link this at all; the tests call the functions by their __wrap_ names.
#pragma once

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

extern "C" {

int __wrap_stat(const char* path, struct stat* buf);
int __wrap_lstat(const char* path, struct stat* buf);
int __wrap_fstat(int fd, struct stat* buf);
int __wrap_fstatat(int dirfd, const char* path, struct stat* buf, int flags);
int __wrap_stat64(const char* path, struct stat* buf);
int __wrap_lstat64(const char* path, struct stat* buf);
int __wrap_fstat64(int fd, struct stat* buf);
int __wrap_fstatat64(int dirfd, const char* path, struct stat* buf, int flags);
int __wrap_statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* buf);
// What __wrap_statx answers on a kernel without statx (before Linux 4.11).
int uninstall_statx_fallback(int dirfd, const char* path, int flags, unsigned int mask,
                             struct statx* buf);
ssize_t __wrap_getrandom(void* buf, size_t length, unsigned int flags);
int __wrap_close_range(unsigned int first, unsigned int last, int flags);
int __wrap__dl_find_object(void* address, struct dl_find_object* result);

int __wrap_pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                          void* arg);
int __wrap_pthread_join(pthread_t thread, void** result);
int __wrap_pthread_once(pthread_once_t* once, void (*init)());
int __wrap___pthread_key_create(pthread_key_t* key, void (*destructor)(void*));
int __wrap_pthread_sigmask(int how, const sigset_t* set, sigset_t* old);
void* __wrap_dlopen(const char* file, int mode);
void* __wrap_dlsym(void* handle, const char* name);
char* __wrap_dlerror();

extern char __wrap___libc_single_threaded;

}  // extern "C"
