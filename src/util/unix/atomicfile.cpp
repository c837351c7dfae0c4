// SPDX-License-Identifier: MIT
#include "util/unix/atomicfile.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace uninstall {

namespace {

// A random name collides only when someone prepares names in advance; after
// this many, something is wrong with the directory rather than unlucky.
constexpr int kNameAttempts = 100;
constexpr unsigned kNameRange = 1000000;

// A number for a temporary name: from the kernel's generator, or from the
// clock where that is not available (O_EXCL catches a repeat either way).
unsigned randomNumber() {
    unsigned value = 0;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
        struct timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        value = static_cast<unsigned>(now.tv_nsec) ^ static_cast<unsigned>(::getpid());
    }
    return value;
}

}  // namespace

AtomicFile::~AtomicFile() {
    discard();
}

int AtomicFile::create(const std::string& path, mode_t mode, Existing existing, int base) {
    discard();
    const std::size_t slash = path.rfind('/');
    const std::string parent =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        return EINVAL;
    }
    directory = UniqueFd(::openat(base, parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid()) {
        return errno;
    }
    if (existing == Existing::RegularFileOnly) {
        struct stat status;
        if (::fstatat(directory.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!S_ISREG(status.st_mode)) {
                return EEXIST;
            }
        } else if (errno != ENOENT) {
            return errno;
        }
    }
    // O_EXCL with a random name: nothing prepared under a guessable name (a
    // link to elsewhere) is ever written through.
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string candidate =
            "." + name + "." + std::to_string(randomNumber() % kNameRange) + ".tmp";
        file = UniqueFd(::openat(directory.get(), candidate.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (file.valid()) {
            temporary = std::move(candidate);
            return 0;
        }
        if (errno != EEXIST) {
            return errno;
        }
    }
    return EAGAIN;
}

int AtomicFile::write(std::string_view text) {
    return writeAll(file.get(), text);
}

int AtomicFile::commit() {
    int error = 0;
    if (::fsync(file.get()) != 0) {
        error = errno;
    }
    if (file.close() != 0 && error == 0) {
        error = errno;
    }
    // rename() replaces a symbolic link that appeared meanwhile instead of
    // following it, and fails on a directory.
    if (error == 0 &&
        ::renameat(directory.get(), temporary.c_str(), directory.get(), name.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        discard();
        return error;
    }
    temporary.clear();
    return 0;
}

void AtomicFile::discard() {
    file.close();
    if (!temporary.empty() && directory.valid()) {
        ::unlinkat(directory.get(), temporary.c_str(), 0);
    }
    temporary.clear();
}

}  // namespace uninstall
