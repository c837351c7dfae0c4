// SPDX-License-Identifier: MIT
#include "util/unix/ownership.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "util/file.h"
#include "util/unix/filesys.h"
#include "util/unix/handles.h"

namespace uninstall {

namespace {

bool trustworthy(const struct stat& st, uid_t trusted) {
    if (st.st_uid != 0 && st.st_uid != trusted) {
        return false;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
        return true;
    }
    return S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0;
}

}  // namespace

std::optional<std::string> findForeignWritable(const std::string& nativePath, uid_t trusted) {
    MallocPtr<char> resolved(realpath(nativePath.c_str(), nullptr));
    if (!resolved) {
        return nativePath;
    }
    std::string path = resolved.get();
    while (true) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !trustworthy(st, trusted)) {
            return path;
        }
        if (path == "/") {
            return std::nullopt;
        }
        const std::size_t slash = path.rfind('/');
        path.erase(slash == 0 ? 1 : slash);
    }
}

std::optional<std::string> findForeignWritable(int fd, const std::string& shownPath,
                                               uid_t trusted) {
    struct stat file;
    if (::fstat(fd, &file) != 0) {
        return shownPath;
    }
    const std::optional<std::string> where = pathOfDescriptor(fd);
    if (!where) {
        return shownPath;
    }
    if (!trustworthy(file, trusted)) {
        return where;
    }
    if (*where == "/") {
        return std::nullopt;
    }
    // Down from the root, one component at a time relative to the directory
    // above, never through a link: the names the kernel gave must still lead
    // to the very file we hold. Someone who moved it or put a link on its way
    // since it was opened makes the walk fail, and a failed walk refuses.
    // The deepest directory that fails is named, as the nearest to the file.
    std::optional<std::string> offender;
    UniqueFd directory(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::size_t start = 1;
    while (true) {
        struct stat st;
        if (!directory.valid() || ::fstat(directory.get(), &st) != 0) {
            return where;
        }
        const std::size_t slash = where->find('/', start);
        const std::string walked = slash == std::string::npos ? *where : where->substr(0, slash);
        const std::string above = start == 1 ? std::string("/") : where->substr(0, start - 1);
        if (!trustworthy(st, trusted)) {
            offender = above;
        }
        const std::string name = walked.substr(start);
        if (slash == std::string::npos) {
            struct stat entry;
            if (::fstatat(directory.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
                entry.st_dev != file.st_dev || entry.st_ino != file.st_ino) {
                return where;
            }
            return offender;
        }
        directory = UniqueFd(
            ::openat(directory.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        start = slash + 1;
    }
}

}  // namespace uninstall
