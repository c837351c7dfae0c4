// SPDX-License-Identifier: MIT
#include "mkinstalllog/outputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "mkinstalllog/logwriter.h"

namespace uninstall {

namespace {

constexpr std::size_t kCopyChunk = std::size_t{1} << 16;

// Takes the error as an argument, so it serves both codes returned by a call and those read from
// errno.
std::string describeErrno(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::strerror(error);
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string& path, mode_t mode) : target(path) {
    // create() hands back its error code, with zero meaning the temporary file is ready. The codes
    // with their own case get a message that fits this use better than the strerror text would.
    switch (const int error = file.create(path, mode, AtomicFile::Existing::RegularFileOnly)) {
        case 0:
            return;
        case EINVAL:
            throw LogWriteError(path + " does not name a file");
        case EEXIST:
            throw LogWriteError("refusing to replace " + path + ": it is not a regular file");
        case EAGAIN:
            throw LogWriteError("cannot create a file beside " + path +
                                ": every name tried exists");
        default:
            throw LogWriteError(describeErrno("cannot create a file beside", path, error));
    }
}

void ReplacingFile::commit() {
    if (const int error = file.commit(); error != 0) {
        throw LogWriteError(describeErrno("cannot replace", target, error));
    }
}

void installProgram(const std::string& from, const std::string& to) {
    UniqueFd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status;
    // fstat() runs only on a valid descriptor, so errno belongs to whichever call failed. It
    // examines the file actually opened, which a later rename at `from` cannot change.
    if (!source.valid() || ::fstat(source.get(), &status) != 0) {
        throw LogWriteError(describeErrno("cannot read", from, errno));
    }
    // Checked before the ReplacingFile exists, so a refused source leaves nothing beside `to`.
    if (!S_ISREG(status.st_mode)) {
        throw LogWriteError(from + " is not a regular file");
    }
    // From here on a throw destroys `copy` uncommitted, which removes the temporary file and
    // leaves `to` as it was.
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
        // Only the `n` bytes just read are valid, as a read may fill less than the buffer: a
        // 70000-byte file can arrive as 65536 and then 4464 bytes.
        if (const int error =
                writeAll(copy.fd(), std::string_view(buffer.data(), static_cast<std::size_t>(n)));
            error != 0) {
            throw LogWriteError(describeErrno("cannot write", to, error));
        }
    }
    // The umask may have taken bits the program needs.
    if (::fchmod(copy.fd(), 0755) != 0) {
        throw LogWriteError(describeErrno("cannot set the mode of", to, errno));
    }
    // Comes last, so the program appears at `to` only when its content and mode are complete.
    copy.commit();
}

}  // namespace uninstall
