// SPDX-License-Identifier: MIT
// The replacements the shipped programs use for symbols newer than glibc
// 2.17 answer as the C library's own functions do.
#if UNINSTALL_HAS_GLIBC_FLOOR

#include "util/unix/glibcfloor.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "toolkit.h"
#include "util/unix/handles.h"

namespace uninstall {
namespace {

using test::TempDir;

// Calls the __wrap_ replacements directly, next to the C library's own functions, and compares
// return values, errno and the structures both fill in. The file calls work on a small scene of a
// file, a link and a directory. Where there is nothing to compare, as with random bytes, closed
// descriptors or started threads, the tests check the effect instead. All of it is built only
// where UNINSTALL_HAS_GLIBC_FLOOR is set.
void expectSameStat(const struct stat& ours, const struct stat& theirs, const std::string& what) {
    EXPECT_EQ(ours.st_dev, theirs.st_dev) << what;
    EXPECT_EQ(ours.st_ino, theirs.st_ino) << what;
    EXPECT_EQ(ours.st_mode, theirs.st_mode) << what;
    EXPECT_EQ(ours.st_nlink, theirs.st_nlink) << what;
    EXPECT_EQ(ours.st_size, theirs.st_size) << what;
    // Seconds and nanoseconds are compared apart, so a lost fraction would show.
    EXPECT_EQ(ours.st_mtim.tv_sec, theirs.st_mtim.tv_sec) << what;
    EXPECT_EQ(ours.st_mtim.tv_nsec, theirs.st_mtim.tv_nsec) << what;
}

struct Scene {
    TempDir dir;
    // dir is a member and thus exists before this body runs. The checks are EXPECT because the
    // ASSERT macros return from the function, which a constructor does not allow.
    Scene() {
        test::writeFile(dir / "file", "twelve bytes");
        EXPECT_EQ(::symlink("file", (dir / "link").c_str()), 0);
        EXPECT_EQ(::mkdir((dir / "sub").c_str(), 0750), 0);
    }
};

TEST(GlibcFloorTest, StatFamilyAnswersAsTheLibrary) {
    Scene scene;
    const UniqueFd directory(::open(scene.dir.path().c_str(), O_RDONLY | O_DIRECTORY));
    // "link" tells following calls from those that do not follow, and "missing" covers the failing
    // path.
    for (const std::string name : {"file", "link", "sub", "missing"}) {
        const std::string path = scene.dir / name;
        struct stat ours {};
        struct stat theirs {};
        errno = 0;
        const int ourResult = __wrap_stat(path.c_str(), &ours);
        // Saved at once, since the library's call below sets errno anew.
        const int ourError = errno;
        EXPECT_EQ(ourResult, ::stat(path.c_str(), &theirs)) << path;
        if (ourResult == 0) {
            expectSameStat(ours, theirs, "stat " + path);
        } else {
            EXPECT_EQ(ourError, errno) << path;
        }
        EXPECT_EQ(__wrap_lstat(path.c_str(), &ours), ::lstat(path.c_str(), &theirs)) << path;
        // The result of stat can stand for lstat and fstatat as well: the link's target exists, so
        // for these four names all of them succeed or all fail.
        if (ourResult == 0) {
            expectSameStat(ours, theirs, "lstat " + path);
        }
        EXPECT_EQ(__wrap_fstatat(directory.get(), name.c_str(), &ours, AT_SYMLINK_NOFOLLOW),
                  ::fstatat(directory.get(), name.c_str(), &theirs, AT_SYMLINK_NOFOLLOW))
            << path;
        if (ourResult == 0) {
            expectSameStat(ours, theirs, "fstatat " + path);
        }
        EXPECT_EQ(__wrap_stat64(path.c_str(), &ours), ourResult) << path;
        EXPECT_EQ(__wrap_lstat64(path.c_str(), &ours), ::lstat(path.c_str(), &theirs)) << path;
    }
    struct stat ours {};
    struct stat theirs {};
    ASSERT_EQ(__wrap_fstat(directory.get(), &ours), 0);
    ASSERT_EQ(::fstat(directory.get(), &theirs), 0);
    expectSameStat(ours, theirs, "fstat");
    ASSERT_EQ(__wrap_fstat64(directory.get(), &ours), 0);
    expectSameStat(ours, theirs, "fstat64");
    // With AT_EMPTY_PATH an empty name means the descriptor itself, so the answer must match the
    // fstat result still held in theirs.
    ASSERT_EQ(__wrap_fstatat64(directory.get(), "", &ours, AT_EMPTY_PATH), 0);
    expectSameStat(ours, theirs, "fstatat64");
    errno = 0;
    // No descriptor is negative, so the error has to arrive as -1 with errno set, not as a raw
    // kernel code.
    EXPECT_EQ(__wrap_fstat(-1, &ours), -1);
    EXPECT_EQ(errno, EBADF);
}

// What a kernel before 4.11 makes of statx: glibc's own answer from
// fstatat, without a mount id.
TEST(GlibcFloorTest, StatxWithoutTheSystemCallAnswersFromFstatat) {
    Scene scene;
    const UniqueFd directory(::open(scene.dir.path().c_str(), O_RDONLY | O_DIRECTORY));
    const unsigned mask = STATX_BASIC_STATS | STATX_MNT_ID;
    // The two plain "link" cases differ in what they describe: without following, the size is 4,
    // the length of the target text "file"; with following, it is 12, the size of the file. The
    // empty name asks about the directory's descriptor.
    const struct {
        const char* name;
        int flags;
    } cases[] = {
        {"file", 0},         {"link", AT_SYMLINK_NOFOLLOW},
        {"link", 0},         {"sub", AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC},
        {"", AT_EMPTY_PATH},
    };
    for (const auto& c : cases) {
        struct statx ours {};
        struct statx theirs {};
        ASSERT_EQ(uninstall_statx_fallback(directory.get(), c.name, c.flags, mask, &ours), 0)
            << c.name;
        ASSERT_EQ(::statx(directory.get(), c.name, c.flags, mask, &theirs), 0) << c.name;
        // The mount id was requested too, but the mask must leave it out, so that a caller can see
        // the field was not filled in.
        EXPECT_EQ(ours.stx_mask, static_cast<unsigned>(STATX_BASIC_STATS)) << c.name;
        EXPECT_EQ(ours.stx_ino, theirs.stx_ino) << c.name;
        EXPECT_EQ(ours.stx_mode, theirs.stx_mode) << c.name;
        EXPECT_EQ(ours.stx_size, theirs.stx_size) << c.name;
        EXPECT_EQ(ours.stx_nlink, theirs.stx_nlink) << c.name;
        EXPECT_EQ(ours.stx_uid, theirs.stx_uid) << c.name;
        EXPECT_EQ(ours.stx_dev_major, theirs.stx_dev_major) << c.name;
        EXPECT_EQ(ours.stx_dev_minor, theirs.stx_dev_minor) << c.name;
        EXPECT_EQ(ours.stx_mtime.tv_sec, theirs.stx_mtime.tv_sec) << c.name;
        EXPECT_EQ(ours.stx_mtime.tv_nsec, theirs.stx_mtime.tv_nsec) << c.name;
    }
    struct statx ours {};
    errno = 0;
    EXPECT_EQ(uninstall_statx_fallback(directory.get(), "missing", 0, mask, &ours), -1);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    // AT_REMOVEDIR has no meaning for statx, and the fallback has to refuse it as an invalid
    // argument.
    EXPECT_EQ(uninstall_statx_fallback(directory.get(), "file", AT_REMOVEDIR, mask, &ours), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST(GlibcFloorTest, StatxAnswersAsTheLibrary) {
    Scene scene;
    const std::string path = scene.dir / "file";
    // Both start zeroed, so a field the kernel leaves alone compares equal.
    struct statx ours {};
    struct statx theirs {};
    ASSERT_EQ(__wrap_statx(AT_FDCWD, path.c_str(), 0, STATX_INO | STATX_MNT_ID, &ours), 0);
    ASSERT_EQ(::statx(AT_FDCWD, path.c_str(), 0, STATX_INO | STATX_MNT_ID, &theirs), 0);
    // Compared with the library's mask and not with a constant, because it depends on the kernel
    // whether a mount id is reported.
    EXPECT_EQ(ours.stx_mask, theirs.stx_mask);
    EXPECT_EQ(ours.stx_ino, theirs.stx_ino);
    EXPECT_EQ(ours.stx_mnt_id, theirs.stx_mnt_id);
    errno = 0;
    EXPECT_EQ(__wrap_statx(AT_FDCWD, (scene.dir / "missing").c_str(), 0, STATX_INO, &ours), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(GlibcFloorTest, SystemCallsGlibc217LacksWork) {
    unsigned char bytes[16] = {};
    // The bytes are random, so the number delivered is what can be checked.
    EXPECT_EQ(__wrap_getrandom(bytes, sizeof bytes, 0), static_cast<ssize_t>(sizeof bytes));

    const int first = ::open("/dev/null", O_RDONLY);
    const int second = ::dup(first);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    // The range includes both ends, and its first number must not be above its last, or the call
    // fails.
    const int low = std::min(first, second);
    const int high = std::max(first, second);
    ASSERT_EQ(__wrap_close_range(static_cast<unsigned>(low), static_cast<unsigned>(high), 0), 0);
    errno = 0;
    // F_GETFD fails with EBADF once a descriptor is closed, without touching anything else.
    EXPECT_EQ(::fcntl(first, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(::fcntl(second, F_GETFD), -1);
}

void expectSameObject(void* address, const std::string& what) {
    dl_find_object ours{};
    dl_find_object theirs{};
    ASSERT_EQ(::_dl_find_object(address, &theirs), 0) << what;
    ASSERT_EQ(__wrap__dl_find_object(address, &ours), 0) << what;
    // The exception tables must be the very same ones. The mapping is only required to contain the
    // address, with the start included and the end excluded.
    EXPECT_EQ(ours.dlfo_eh_frame, theirs.dlfo_eh_frame) << what;
    EXPECT_NE(ours.dlfo_eh_frame, nullptr) << what;
    EXPECT_LE(ours.dlfo_map_start, address) << what;
    EXPECT_GT(ours.dlfo_map_end, address) << what;
}

// Gives the test an address within this program's own code.
int aFunctionOfThisProgram() {
    return 0;
}

// The unwinder finds every object's exception tables through it.
TEST(GlibcFloorTest, FindsTheObjectOfAnAddressAsTheLibraryDoes) {
    expectSameObject(reinterpret_cast<void*>(&aFunctionOfThisProgram), "this program");
    expectSameObject(::dlsym(RTLD_DEFAULT, "malloc"), "the C library");
    expectSameObject(::dlsym(RTLD_DEFAULT, "dl_iterate_phdr"), "the C library's loader part");
    // Data lies in another segment than code, so the object's range has to reach beyond its code
    // to include this address.
    static int data = 0;
    expectSameObject(&data, "this program's data");
    dl_find_object ours{};
    dl_find_object theirs{};
    // A small address in the first page, where no object is loaded. Both lookups must report
    // failure with -1.
    void* nowhere = reinterpret_cast<void*>(sizeof(void*));
    EXPECT_EQ(__wrap__dl_find_object(nowhere, &ours), -1);
    EXPECT_EQ(::_dl_find_object(nowhere, &theirs), -1);
}

// Changes the argument and hands it back, so one thread shows that the argument arrives and that
// join delivers the result.
void* threadBody(void* argument) {
    ++*static_cast<int*>(argument);
    return argument;
}

// A global, because the function given to pthread_once takes no argument.
int onceCount = 0;
void countOnce() {
    ++onceCount;
}

TEST(GlibcFloorTest, ThreadsAndTheLoaderThroughTheOldVersions) {
    int value = 0;
    pthread_t thread;
    ASSERT_EQ(__wrap_pthread_create(&thread, nullptr, threadBody, &value), 0);
    void* result = nullptr;
    ASSERT_EQ(__wrap_pthread_join(thread, &result), 0);
    EXPECT_EQ(result, &value);
    // Reading value here needs no lock: join returns after the thread has ended and makes its
    // writes visible.
    EXPECT_EQ(value, 1);

    pthread_once_t once = PTHREAD_ONCE_INIT;
    EXPECT_EQ(__wrap_pthread_once(&once, countOnce), 0);
    EXPECT_EQ(__wrap_pthread_once(&once, countOnce), 0);
    // Two calls on the same control variable run the function once.
    EXPECT_EQ(onceCount, 1);

    pthread_key_t key;
    ASSERT_EQ(__wrap___pthread_key_create(&key, nullptr), 0);
    EXPECT_EQ(::pthread_key_delete(key), 0);

    sigset_t before;
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    ASSERT_EQ(__wrap_pthread_sigmask(SIG_BLOCK, &blocked, &before), 0);
    sigset_t now;
    // One call puts the earlier mask back and fetches the one in force until now, which must
    // contain the signal blocked above.
    ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, &before, &now), 0);
    EXPECT_EQ(sigismember(&now, SIGUSR2), 1);

    // A null name opens the program itself, and lookups through this handle also search the
    // libraries it was loaded with, so malloc is found.
    void* self = __wrap_dlopen(nullptr, RTLD_NOW);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(__wrap_dlsym(self, "malloc"), ::dlsym(self, "malloc"));
    EXPECT_EQ(__wrap_dlopen("/nonexistent/library.so", RTLD_NOW), nullptr);
    // Read right after the failing dlopen, since a further loader call could replace the message.
    const char* error = __wrap_dlerror();
    ASSERT_NE(error, nullptr);
    EXPECT_NE(std::strstr(error, "/nonexistent/library.so"), nullptr) << error;
    ::dlclose(self);

    // Zero tells code that asks to go on using atomic operations, which is correct with one thread
    // as well as with several.
    EXPECT_EQ(__wrap___libc_single_threaded, 0);
}

}  // namespace
}  // namespace uninstall

#endif  // UNINSTALL_HAS_GLIBC_FLOOR
