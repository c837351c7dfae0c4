// SPDX-License-Identifier: MIT
#include "util/unix/ownership.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>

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

}  // namespace uninstall
