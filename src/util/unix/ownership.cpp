// SPDX-License-Identifier: MIT
#include "util/unix/ownership.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "util/file.h"
#include "util/unix/filesys.h"
#include "util/unix/handles.h"
#include "util/unix/mountinfo.h"

namespace uninstall {

namespace {

constexpr char kUserOption[] = "user_id=";

bool foreignUser(uid_t user, uid_t trusted) {
    return user != 0 && user != trusted;
}

// Whether the mount a mountinfo line describes was made by, or answers for,
// a user other than root and `trusted`: a FUSE file system (whose daemon
// makes up every owner and mode) unless root or `trusted` runs it, and any
// mount that names another user in `user_id=`.
bool userMount(std::string_view line, uid_t trusted) {
    const std::size_t separator = line.find(kMountOptionalEnd);
    if (separator == std::string_view::npos) {
        return true;  // a line we cannot read vouches for nothing
    }
    const std::string_view rest = line.substr(separator + kMountOptionalEnd.size());
    const std::string_view type = mountField(rest, 0);
    const std::string_view options = mountField(rest, 2);
    const bool fuse = type == "fuse" || type == "fuseblk" || type.starts_with("fuse.");
    std::optional<uid_t> user;
    for (std::size_t at = 0; at <= options.size();) {
        std::size_t end = options.find(',', at);
        if (end == std::string_view::npos) {
            end = options.size();
        }
        const std::string_view option = options.substr(at, end - at);
        if (option.starts_with(kUserOption)) {
            const std::string_view digits = option.substr(std::strlen(kUserOption));
            uid_t value = 0;
            const auto [last, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), value);
            if (error != std::errc() || last != digits.data() + digits.size()) {
                return true;
            }
            user = value;
        }
        at = end + 1;
    }
    if (user) {
        return foreignUser(*user, trusted);
    }
    return fuse;
}

// Which devices lie on a mount that another user made, from the mount table
// of this process's namespace. The table is read when first needed and again
// when a device turns up that it does not list (a mount made since); a device
// that even a fresh table does not list (a subvolume or an overlay's lower
// layer, whose files report devices of their own) is on no user's mount.
// Shared by every thread that judges ground, under a lock: it is consulted
// once for each directory a walk opens, not for each item.
class UserMounts {
  public:
    bool contains(dev_t device, uid_t trusted) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (trusted != forUser) {
            known.clear();
            unlisted.clear();
            forUser = trusted;
        }
        if (const auto it = known.find(device); it != known.end()) {
            return it->second;
        }
        if (unlisted.contains(device)) {
            return false;
        }
        if (!read(trusted)) {
            // No table: only what the kernel says about ownership counts,
            // as before the table existed; a FUSE mount cannot be told.
            return false;
        }
        if (const auto it = known.find(device); it != known.end()) {
            return it->second;
        }
        unlisted.insert(device);
        return false;
    }

  private:
    bool read(uid_t trusted) {
        const std::optional<std::string> table = readMountInfo();
        if (!table) {
            return false;
        }
        known.clear();
        for (const std::string_view line : mountLines(*table)) {
            const std::string_view device = mountField(line, kMountDeviceField);
            const std::size_t colon = device.find(':');
            unsigned major = 0;
            unsigned minor = 0;
            if (colon != std::string_view::npos &&
                std::from_chars(device.data(), device.data() + colon, major).ec == std::errc() &&
                std::from_chars(device.data() + colon + 1, device.data() + device.size(), minor)
                        .ec == std::errc()) {
                // Two mounts of one device (bind mounts) share its owners'
                // word: one user's mount taints the device.
                bool& user = known[makedev(major, minor)];
                user = user || userMount(line, trusted);
            }
        }
        return true;
    }

    std::mutex mutex;
    uid_t forUser = 0;
    std::unordered_map<dev_t, bool> known;
    std::unordered_set<dev_t> unlisted;
};

UserMounts& userMounts() {
    static UserMounts mounts;
    return mounts;
}

bool writableByOthers(const struct stat& st) {
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace

Ground groundOf(const struct stat& st, uid_t trusted) {
    if (foreignUser(st.st_uid, trusted) || userMounts().contains(st.st_dev, trusted)) {
        return Ground::OthersChange;
    }
    if (S_ISLNK(st.st_mode) || !writableByOthers(st)) {
        return Ground::Trusted;
    }
    // In a sticky directory others may add entries but not rename or remove
    // those of others.
    return S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0 ? Ground::OthersAdd
                                                              : Ground::OthersChange;
}

bool placedByTrusted(Ground holder, const struct stat& entry) {
    return holder == Ground::Trusted || (holder == Ground::OthersAdd && S_ISDIR(entry.st_mode));
}

std::optional<std::string> findForeignWritable(const std::string& nativePath, uid_t trusted) {
    MallocPtr<char> resolved(realpath(nativePath.c_str(), nullptr));
    if (!resolved) {
        return nativePath;
    }
    std::string path = resolved.get();
    // The status of what was judged just before: the entry of the
    // directory judged now.
    std::optional<struct stat> entry;
    while (true) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
            return path;
        }
        const Ground ground = groundOf(st, trusted);
        const bool fails = entry
                               ? ground == Ground::OthersChange || !placedByTrusted(ground, *entry)
                               : ground == Ground::OthersChange ||
                                     (!S_ISDIR(st.st_mode) && ground != Ground::Trusted);
        if (fails) {
            return path;
        }
        if (path == "/") {
            return std::nullopt;
        }
        entry = st;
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
    if (groundOf(file, trusted) != Ground::Trusted) {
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
        const Ground ground = groundOf(st, trusted);
        // The directory holding the file must not let others add names: the
        // file could be theirs.
        if (ground == Ground::OthersChange ||
            (slash == std::string::npos && !placedByTrusted(ground, file))) {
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
