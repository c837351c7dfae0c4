// SPDX-License-Identifier: MIT
// Directory-tree removal.
#include "util/unix/basicfilesys.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/file.h"
#include "util/unix/filesys.h"
#include "util/unix/mountinfo.h"
#include "util/unix/saferesolve.h"

namespace uninstall {

namespace seams {
void (*beforeClimbing)(const char* name) = nullptr;
void (*beforeEntering)(const char* name) = nullptr;
}  // namespace seams

namespace {

// Every directory of the walk is opened relative to the one holding it and
// never through a symbolic link; a directory swapped for a link between the
// listing and the open is seen as the link it has become.
constexpr int kDirectoryOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// What a directory is, independent of the name it is reached by.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t mountId = 0;
    bool hasMountId = false;
};

bool identify(int dirfd, const char* name, int flags, Identity& id) {
    struct statx stx;
    if (::statx(dirfd, name, flags | AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_MNT_ID, &stx) != 0) {
        return false;
    }
    id.device = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    id.inode = stx.stx_ino;
    id.hasMountId = (stx.stx_mask & STATX_MNT_ID) != 0;
    id.mountId = id.hasMountId ? stx.stx_mnt_id : 0;
    return true;
}

bool identifyFd(int fd, Identity& id) {
    return identify(fd, "", AT_EMPTY_PATH, id);
}

bool sameObject(const Identity& a, const Identity& b) {
    return a.device == b.device && a.inode == b.inode;
}

// The mount points of this process's mount namespace, for kernels that give
// no mount id: a bind mount of the same file system is told from a plain
// directory only by its place in this table. Read once, when first needed.
class MountPoints {
  public:
    bool available() {
        load();
        return readable;
    }
    bool isMountPoint(const std::string& path) {
        load();
        for (const std::string& point : points) {
            if (point == path) {
                return true;
            }
        }
        return false;
    }
    // Whether some mount point lies strictly below `path`.
    bool anyBelow(const std::string& path) {
        load();
        const std::string prefix = path == "/" ? path : path + "/";
        for (const std::string& point : points) {
            if (point.size() > prefix.size() && point.compare(0, prefix.size(), prefix) == 0) {
                return true;
            }
        }
        return false;
    }

  private:
    void load() {
        if (loaded) {
            return;
        }
        loaded = true;
        const std::optional<std::string> table = readMountInfo();
        if (!table) {
            return;
        }
        for (const std::string_view line : mountLines(*table)) {
            if (const std::string_view point = mountField(line, kMountPointField); !point.empty()) {
                points.push_back(unescapeMountPath(point));
            }
        }
        readable = true;
    }

    bool loaded = false;
    bool readable = false;
    std::vector<std::string> points;
};

MountPlace place(const Identity& parent, const Identity& child, int childFd, MountPoints& table) {
    if (parent.device != child.device) {
        return MountPlace::Other;
    }
    if (parent.hasMountId && child.hasMountId) {
        return parent.mountId == child.mountId ? MountPlace::Same : MountPlace::Other;
    }
    if (!table.available()) {
        return MountPlace::Unknown;
    }
    const std::optional<std::string> path = pathOfDescriptor(childFd);
    if (!path) {
        return MountPlace::Unknown;
    }
    return table.isMountPoint(*path) ? MountPlace::Other : MountPlace::Same;
}

struct ListedName {
    std::string name;
    bool directory;
};

// The names in the directory open at `fd`, read completely so that no
// listing stays open while the walk goes deeper: the number of descriptors
// in use does not grow with the depth of the tree. With `firstOnly`, stops
// after one name.
std::vector<ListedName> listDirectory(int fd, bool firstOnly = false) {
    std::vector<ListedName> entries;
    UniqueFd listing(::dup(fd));
    if (!listing.valid()) {
        return entries;
    }
    const DirectoryStream dir(::fdopendir(listing.get()));
    if (!dir) {
        return entries;
    }
    // The stream owns the descriptor now, and closes it with itself.
    listing.release();
    while (const struct dirent* entry = ::readdir(dir.get())) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        bool directory = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st;
            directory = ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back(ListedName{name, directory});
        if (firstOnly) {
            break;
        }
    }
    return entries;
}

struct WalkLevel {
    Identity id;
    std::vector<ListedName> entries;
    std::size_t next = 0;
    std::string nameInParent;
};

// Whether the walk may enter the directory `childId` below the top. Without
// mount ids a directory on the top's device is a mount only if the mount
// table lists its path; that path is asked for only when some mount lies
// below the top at all.
class MountGuard {
  public:
    // The top's path is taken at once, while its descriptor is still open.
    MountGuard(const Identity& topId, int topFd) : top(topId) {
        if (!top.hasMountId && table.available()) {
            const std::optional<std::string> topPath = pathOfDescriptor(topFd);
            mountsBelow = !topPath || table.anyBelow(*topPath);
        }
    }

    bool mayEnter(const Identity& childId, int childFd) {
        if (childId.device != top.device) {
            return false;
        }
        if (top.hasMountId && childId.hasMountId) {
            return childId.mountId == top.mountId;
        }
        if (!table.available()) {
            return false;
        }
        if (!mountsBelow) {
            return true;
        }
        const std::optional<std::string> path = pathOfDescriptor(childFd);
        return path && !table.isMountPoint(*path);
    }

  private:
    Identity top;
    MountPoints table;
    bool mountsBelow = true;
};

// Removes what it can below the directory open at `top`. Only one directory
// of the tree is open at a time: going down closes the parent, coming back
// re-opens it through ".." and goes on only when that is still the very
// directory left (same device and inode), so a directory moved away during
// the walk cannot lead the removal elsewhere. Failures are left for the
// final rmdir of the top directory to show.
void emptyTree(UniqueFd top, const Identity& topId, const Identity& rootId) {
    MountGuard guard(topId, top.get());
    std::vector<WalkLevel> stack;
    stack.push_back(WalkLevel{topId, listDirectory(top.get()), 0, {}});
    UniqueFd current = std::move(top);
    while (true) {
        WalkLevel& level = stack.back();
        if (level.next == level.entries.size()) {
            if (stack.size() == 1) {
                return;
            }
            if (seams::beforeClimbing != nullptr) {
                seams::beforeClimbing(level.nameInParent.c_str());
            }
            UniqueFd parent(::openat(current.get(), "..", kDirectoryOpenFlags));
            Identity parentId;
            if (!parent.valid() || !identifyFd(parent.get(), parentId) ||
                !sameObject(parentId, stack[stack.size() - 2].id)) {
                return;
            }
            const std::string name = std::move(level.nameInParent);
            stack.pop_back();
            current = std::move(parent);
            ::unlinkat(current.get(), name.c_str(), AT_REMOVEDIR);
            continue;
        }
        const ListedName& entry = level.entries[level.next++];
        const char* name = entry.name.c_str();
        if (!entry.directory) {
            ::unlinkat(current.get(), name, 0);
            continue;
        }
        if (seams::beforeEntering != nullptr) {
            seams::beforeEntering(name);
        }
        UniqueFd child(::openat(current.get(), name, kDirectoryOpenFlags));
        if (!child.valid()) {
            if (errno == ELOOP || errno == ENOTDIR) {
                // No longer a directory: a link (never followed) or a file.
                ::unlinkat(current.get(), name, 0);
            }
            continue;
        }
        Identity childId;
        if (!identifyFd(child.get(), childId) || sameObject(childId, rootId) ||
            !guard.mayEnter(childId, child.get())) {
            continue;  // another mount, one we cannot place, or the root: it stays, and so does the
                       // tree
        }
        std::vector<ListedName> childEntries = listDirectory(child.get());
        if (childEntries.empty()) {
            child.close();
            ::unlinkat(current.get(), name, AT_REMOVEDIR);
            continue;
        }
        std::string childName = entry.name;
        current = std::move(child);
        stack.push_back(WalkLevel{childId, std::move(childEntries), 0, std::move(childName)});
    }
}

Outcome systemFailure(int error) {
    return Outcome{Kept::System, error, {}};
}

// Why `name` in `dirFd` could not be removed as a directory: the first
// entry that keeps it, when that is the reason.
Outcome directoryFailure(int dirFd, const char* name, int error) {
    if (error != ENOTEMPTY && error != EEXIST) {
        return systemFailure(error);
    }
    Outcome outcome{Kept::NotEmpty, error, {}};
    UniqueFd fd(::openat(dirFd, name, kDirectoryOpenFlags));
    if (fd.valid()) {
        std::vector<ListedName> first = listDirectory(fd.get(), true);
        if (!first.empty()) {
            outcome.firstEntry = std::move(first.front().name);
        }
    }
    return outcome;
}

Outcome removeEmptyDirectoryAt(int dirFd, const char* name) {
    if (::unlinkat(dirFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT) {
        return {};
    }
    return directoryFailure(dirFd, name, errno);
}

}  // namespace

MountPlace placeAmongMounts(int parentFd, int fd) {
    Identity parentId;
    Identity id;
    if (!identifyFd(parentFd, parentId) || !identifyFd(fd, id)) {
        return MountPlace::Unknown;
    }
    MountPoints table;
    return place(parentId, id, fd, table);
}

Outcome removeFileAt(int dirFd, const char* name) {
    // Nearly every logged file is still there and removable: one unlink
    // does the work of the status query and the removal.
    if (::unlinkat(dirFd, name, 0) == 0 || errno == ENOENT) {
        return {};
    }
    if (errno == EISDIR) {
        // A directory logged as a file goes when it is empty.
        return removeEmptyDirectoryAt(dirFd, name);
    }
    return systemFailure(errno);
}

Outcome keptByMount(MountPlace place) {
    switch (place) {
        case MountPlace::Other:
            return Outcome{Kept::MountPoint, 0, {}};
        case MountPlace::Unknown:
            return Outcome{Kept::Unplaceable, 0, {}};
        case MountPlace::Same:
            break;
    }
    return Outcome{};
}

Outcome removeDirectoryAt(int dirFd, const char* name, bool recursive) {
    struct stat st;
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? Outcome{} : systemFailure(errno);
    }
    if (S_ISLNK(st.st_mode)) {
        // The product logged the link, not what it leads to.
        return ::unlinkat(dirFd, name, 0) == 0 || errno == ENOENT ? Outcome{}
                                                                  : systemFailure(errno);
    }
    if (recursive && S_ISDIR(st.st_mode)) {
        UniqueFd top(::openat(dirFd, name, kDirectoryOpenFlags));
        if (top.valid()) {
            Identity parentId;
            Identity topId;
            Identity rootId;
            if (!identifyFd(dirFd, parentId) || !identifyFd(top.get(), topId) ||
                !identify(AT_FDCWD, "/", 0, rootId) || sameObject(topId, rootId)) {
                return systemFailure(EBUSY);
            }
            MountPoints table;
            if (Outcome kept = keptByMount(place(parentId, topId, top.get(), table));
                !kept.removed()) {
                return kept;
            }
            emptyTree(std::move(top), topId, rootId);
        }
    }
    return removeEmptyDirectoryAt(dirFd, name);
}

namespace {

// The entry `nativePath` names, reached as a logged item is, and what it is;
// nothing when the way is refused, the entry is not there, or the path names
// no entry of its own ("/", a last component "." or "..").
struct NamedEntry {
    std::string path;  // without trailing '/'s: `name` points into it
    Place place;
    struct stat status;
};

std::optional<NamedEntry> entryNamed(const std::string& nativePath, TrustedResolver& resolver) {
    NamedEntry entry{withoutTrailingSlashes(nativePath), {}, {}};
    entry.place = resolver.locate(entry.path);
    if (entry.place.reach != Reach::Found) {
        return std::nullopt;
    }
    const std::string_view name(entry.place.name);
    if (name == "." || name == ".." ||
        ::fstatat(entry.place.directory, entry.place.name, &entry.status, AT_SYMLINK_NOFOLLOW) !=
            0) {
        return std::nullopt;
    }
    return entry;
}

}  // namespace

int removeFileByPath(const std::string& nativePath) {
    TrustedResolver resolver(::geteuid());
    const std::optional<NamedEntry> entry = entryNamed(nativePath, resolver);
    if (!entry ||
        (nativePath.size() > 1 && nativePath.back() == '/' && !S_ISDIR(entry->status.st_mode))) {
        return 1;
    }
    return removeFileAt(entry->place.directory, entry->place.name).removed() ? 0 : 1;
}

int removeDirectoryTree(const std::string& nativePath, int recursive) {
    TrustedResolver resolver(::geteuid());
    const std::optional<NamedEntry> entry = entryNamed(nativePath, resolver);
    if (!entry || !S_ISDIR(entry->status.st_mode)) {
        return 1;
    }
    return removeDirectoryAt(entry->place.directory, entry->place.name, recursive != 0).removed()
               ? 0
               : 1;
}

}  // namespace uninstall
