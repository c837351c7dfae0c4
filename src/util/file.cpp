// SPDX-License-Identifier: MIT
#include "util/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/assertions.h"
#include "util/exception.h"
#include "util/unix/basicfilesys.h"
#include "util/unix/filesys.h"
#include "util/unix/xstring_md.h"

namespace uninstall {

namespace {

// Wraps POSIX file calls behind objects that fix their path at construction: the wide path is
// normalised first and, as a rule, the native bytes are then encoded from it. Queries and changes
// such as stat, chmod and access go by those bytes, while read, write, tell and seek go by the
// descriptor an earlier open call stored. The two routes are independent, so if the name is
// replaced while the file is open, size() describes the new file and read() still serves the old
// one.
constexpr const AssertionSite& kOpenWhileOpen = assertion::OpenWhileOpen;
constexpr const AssertionSite& kBadOpenMode = assertion::BadOpenMode;
constexpr const AssertionSite& kTimeOnOpenFile = assertion::TimeOnOpenFile;
constexpr const AssertionSite& kParentOfRootEntry = assertion::ParentOfRootEntry;

// Applies only when open() creates the file, and the process umask may clear further bits; an
// existing file keeps its permissions.
constexpr mode_t kCreatePermissions = 0600;
constexpr mode_t kBasePermissions = 0644;
constexpr mode_t kExecuteBits = 0111;
constexpr std::uint32_t kTypeMask = 0xF000;
constexpr std::uint32_t kDirectoryType = 0x4000;
// isExecutable looks at this one bit, not at the whole type field.
constexpr std::uint32_t kRegularBit = 0x8000;

// Returns -1 for an unknown mode. Zero can't mark the error, since O_RDONLY is 0 on common
// systems; the caller therefore tests for flags >= 0.
int openFlags(int mode) {
    switch (mode) {
        case OpenMode::Read:
            return O_RDONLY;
        case OpenMode::WriteTruncate:
            return O_WRONLY | O_CREAT | O_TRUNC;
        case OpenMode::WriteAppend:
            return O_WRONLY | O_CREAT | O_APPEND;
        case OpenMode::ReadWrite:
            return O_RDWR;
        default:
            return -1;
    }
}

// Fills `st` only on success, so callers must not read it after false. Links are followed, so a
// dangling link counts as a failure.
bool statPath(const std::string& nativePath, struct stat& st) {
    return ::stat(nativePath.c_str(), &st) == 0;
}

}  // namespace

File::File(const Directory& base, std::wstring_view name) {
    path = normalizePath(name, &base);
    nativePath = pathToNative(path);
}

File::File(std::wstring_view widePath) {
    path = normalizePath(widePath);
    nativePath = pathToNative(path);
}

File::File(std::wstring_view widePath, NameForm form) {
    nativePathInto(widePath, form, path, nativePath);
}

void nativePathInto(std::wstring_view widePath, NameForm form, std::wstring& normal,
                    std::string& native) {
    normalizePathInto(widePath, normal);
    if (form != NameForm::Locale) {
        // Built from widePath, not from `normal`, because `form` describes the characters the
        // caller passed in.
        native = nativePathFrom(widePath, form);
    } else if (!pathToNativeInto(normal, native)) {
        native = pathToNative(normal);  // raises what File raises
    }
}

File::File(std::string_view native) {
    path = normalizePath(pathFromNative(native));
    nativePath = pathToNative(path);
}

File::~File() = default;

int File::open(int mode) {
    check(!descriptor.valid(), kOpenWhileOpen);
    const int flags = openFlags(mode);
    check(flags >= 0, kBadOpenMode);
    // O_CLOEXEC is set by the open itself, leaving no gap in which another thread's fork and exec
    // could inherit the descriptor.
    const int fd = ::open(nativePath.c_str(), flags | O_CLOEXEC, kCreatePermissions);
    if (fd < 0) {
        return 1;
    }
    descriptor = UniqueFd(fd);
    return 0;
}

int File::openForInspection() {
    check(!descriptor.valid(), kOpenWhileOpen);
    // O_NOCTTY keeps a terminal device from becoming the controlling terminal. O_NONBLOCK stays on
    // the descriptor, so a later read of a FIFO that has a writer but no data returns -1 instead
    // of waiting.
    const int fd = ::open(nativePath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return 1;
    }
    descriptor = UniqueFd(fd);
    return 0;
}

long File::read(void* buffer, std::uint32_t count) {
    return static_cast<long>(::read(descriptor.get(), buffer, count));
}

int File::write(const void* buffer, std::uint32_t count) {
    const ssize_t written = ::write(descriptor.get(), buffer, count);
    // A short write is a failure too, yet its bytes stay written: 1000 of 4096 returns 1 with the
    // offset 1000 further on.
    return written == static_cast<ssize_t>(count) ? 0 : 1;
}

int File::close() {
    if (!descriptor.valid()) {
        return 1;
    }
    return descriptor.close() == 0 ? 0 : 1;
}

int File::remove() {
    return removeFileByPath(nativePath);
}

std::int64_t File::tell() {
    return static_cast<std::int64_t>(::lseek(descriptor.get(), 0, SEEK_CUR));
}

int File::seek(int origin, std::int64_t offset) {
    int whence;
    // The origins can't be passed straight through: Start is 1, which is SEEK_CUR on common
    // systems.
    switch (origin) {
        case SeekOrigin::Start:
            whence = SEEK_SET;
            break;
        case SeekOrigin::Current:
            whence = SEEK_CUR;
            break;
        case SeekOrigin::End:
            whence = SEEK_END;
            break;
        default:
            return 1;
    }
    return ::lseek(descriptor.get(), static_cast<off_t>(offset), whence) < 0 ? 1 : 0;
}

std::int64_t File::size() {
    struct stat st;
    return statPath(nativePath, st) ? static_cast<std::int64_t>(st.st_size) : -1;
}

std::uint32_t File::getMode() {
    struct stat st;
    return statPath(nativePath, st) ? static_cast<std::uint32_t>(st.st_mode) : 0;
}

int File::setExecutableBits(unsigned mode) {
    // Only execute bits are taken from `mode`: 0700 gives 0644 | 0100 = 0744, and 0600 gives plain
    // 0644.
    const mode_t permissions = kBasePermissions | (static_cast<mode_t>(mode) & kExecuteBits);
    return ::chmod(nativePath.c_str(), permissions) == 0 ? 0 : 1;
}

int File::exists() {
    struct stat st;
    return statPath(nativePath, st) ? 1 : 0;
}

int File::isDirectory() {
    struct stat st;
    if (!statPath(nativePath, st)) {
        return 0;
    }
    // The whole type field is compared: a directory with mode 0x41ED masks to 0x4000, a regular
    // file with 0x81A4 to 0x8000.
    return (static_cast<std::uint32_t>(st.st_mode) & kTypeMask) == kDirectoryType ? 1 : 0;
}

std::int64_t File::getModificationTime() {
    struct stat st;
    return statPath(nativePath, st) ? static_cast<std::int64_t>(st.st_mtime) : 0;
}

int File::getPermissions() {
    struct stat st;
    if (!statPath(nativePath, st)) {
        return 0;
    }
    int flags = 0;
    // Reads the owner's bits whoever is calling, so 0640 gives Read | Write = 3; isWritable() asks
    // about the calling process instead.
    if (st.st_mode & S_IRUSR) {
        flags |= Permission::Read;
    }
    if (st.st_mode & S_IWUSR) {
        flags |= Permission::Write;
    }
    if (st.st_mode & S_IXUSR) {
        flags |= Permission::Execute;
    }
    return flags;
}

int File::setModificationTime(std::int64_t time) {
    check(!descriptor.valid(), kTimeOnOpenFile);
    if (time < 0) {
        return 0;
    }
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(time);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, nativePath.c_str(), times, 0) == 0 ? 0 : 1;
}

int File::setPermissions(int flags) {
    // Starts from nothing, so bits not asked for are removed: flags 5 gives 0444 | 0111 = 0555.
    mode_t permissions = 0;
    if (flags & Permission::Read) {
        permissions |= 0444;
    }
    if (flags & Permission::Write) {
        permissions |= 0222;
    }
    if (flags & Permission::Execute) {
        permissions |= 0111;
    }
    return ::chmod(nativePath.c_str(), permissions) == 0 ? 0 : 1;
}

int File::isOlderThan(std::int64_t time) {
    // A failed stat() yields time 0, so a missing file counts as older than any positive time.
    return getModificationTime() < time ? 1 : 0;
}

std::unique_ptr<Directory> File::getParent() const {
    const std::size_t slash = path.rfind(L'/');
    if (slash == std::wstring::npos) {
        return nullptr;
    }
    // For "/usr/bin/x" the last slash is at 8 and the parent is "/usr/bin"; at 0 the substring
    // would be empty.
    check(slash != 0, kParentOfRootEntry);
    return std::make_unique<Directory>(std::wstring_view(path).substr(0, slash));
}

int File::isExecutable() {
    const std::uint32_t mode = getMode();
    // A failed stat() gives mode 0, which fails both tests. An execute bit of any class is enough.
    return (mode & kRegularBit) != 0 && (mode & kExecuteBits) != 0 ? 1 : 0;
}

int File::isWritable() {
    // access() judges by the real user ID, not the effective one, and also fails on a read-only
    // file system.
    return ::access(nativePath.c_str(), W_OK) == 0 ? 1 : 0;
}

Directory::Directory(std::wstring_view widePath)
    : path(normalizePath(widePath)), nativePath(pathToNative(path)) {}

int Directory::exists() {
    struct stat st;
    return statPath(nativePath, st) ? 1 : 0;
}

int Directory::remove(int recursive) {
    return removeDirectoryTree(nativePath, recursive);
}

int Directory::makeCurrent() {
    // Converted again rather than taken from nativePath: the locale may have
    // changed since the object was built.
    const std::string native = pathToNative(path);
    // Changes the directory of the whole process, so relative paths normalised later resolve here;
    // existing objects keep their absolute paths.
    return ::chdir(native.c_str()) == 0 ? 0 : 1;
}

}  // namespace uninstall
