// SPDX-License-Identifier: MIT
#include "mkinstalllog/outputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "mkinstalllog/logwriter.h"

namespace uninstall {

namespace {

constexpr int kNameAttempts = 100;
constexpr std::size_t kCopyChunk = std::size_t{1} << 16;

std::string describeErrno(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::strerror(error);
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string& path, mode_t mode) : target(path) {
    const auto slash = path.rfind('/');
    const std::string parent =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        throw LogWriteError(path + " does not name a file");
    }
    // Everything below happens relative to the directory opened here, so the
    // check, the temporary file and the rename all meet the same directory.
    directory = UniqueFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid()) {
        throw LogWriteError(describeErrno("cannot open the directory of", path, errno));
    }
    struct stat status;
    if (::fstatat(directory.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(status.st_mode)) {
            throw LogWriteError("refusing to replace " + path + ": it is not a regular file");
        }
    } else if (errno != ENOENT) {
        throw LogWriteError(describeErrno("cannot examine", path, errno));
    }
    std::random_device random;
    for (int attempt = 0; attempt < kNameAttempts && !file.valid(); ++attempt) {
        temporary = "." + name + "." + std::to_string(random() % 1000000u) + ".tmp";
        file = UniqueFd(::openat(directory.get(), temporary.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!file.valid() && errno != EEXIST) {
            throw LogWriteError(describeErrno("cannot create a file beside", path, errno));
        }
    }
    if (!file.valid()) {
        throw LogWriteError("cannot create a file beside " + path + ": every name tried exists");
    }
}

ReplacingFile::~ReplacingFile() {
    if (!committed && !temporary.empty() && directory.valid()) {
        ::unlinkat(directory.get(), temporary.c_str(), 0);
    }
}

void ReplacingFile::commit() {
    if (::fsync(file.get()) != 0 || file.close() != 0) {
        throw LogWriteError(describeErrno("cannot write", target, errno));
    }
    // rename replaces a symbolic link that appeared meanwhile instead of
    // following it, and fails on a directory.
    if (::renameat(directory.get(), temporary.c_str(), directory.get(), name.c_str()) != 0) {
        throw LogWriteError(describeErrno("cannot replace", target, errno));
    }
    committed = true;
}

void installProgram(const std::string& from, const std::string& to) {
    UniqueFd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status;
    if (!source.valid() || ::fstat(source.get(), &status) != 0) {
        throw LogWriteError(describeErrno("cannot read", from, errno));
    }
    if (!S_ISREG(status.st_mode)) {
        throw LogWriteError(from + " is not a regular file");
    }
    ReplacingFile copy(to, 0755);
    std::string buffer(kCopyChunk, '\0');
    while (true) {
        const ssize_t n = ::read(source.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw LogWriteError(describeErrno("cannot read", from, errno));
        }
        if (n == 0) {
            break;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w =
                ::write(copy.fd(), buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) {
                continue;
            }
            if (w < 0) {
                throw LogWriteError(describeErrno("cannot write", to, errno));
            }
            done += w;
        }
    }
    // The umask may have taken bits the program needs.
    if (::fchmod(copy.fd(), 0755) != 0) {
        throw LogWriteError(describeErrno("cannot set the mode of", to, errno));
    }
    copy.commit();
}

}  // namespace uninstall
