// SPDX-License-Identifier: MIT
// Directory-tree removal.
#include "util/unix/basicfilesys.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "util/file.h"
#include "util/unix/filesys.h"

namespace uninstall {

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

// A bind mount of the same file system keeps the device number, so the mount
// id decides where the kernel has one to give.
bool sameMount(const Identity& a, const Identity& b) {
    if (a.device != b.device) {
        return false;
    }
    return !(a.hasMountId && b.hasMountId) || a.mountId == b.mountId;
}

struct Entry {
    std::string name;
    bool directory;
};

// The names in the directory open at `fd`, read completely so that no
// listing stays open while the walk goes deeper: the number of descriptors
// in use does not grow with the depth of the tree.
std::vector<Entry> listDirectory(int fd) {
    std::vector<Entry> entries;
    const int listingFd = ::dup(fd);
    if (listingFd < 0) {
        return entries;
    }
    DIR* dir = ::fdopendir(listingFd);
    if (dir == nullptr) {
        ::close(listingFd);
        return entries;
    }
    while (const struct dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        bool directory = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st;
            directory = ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back(Entry{name, directory});
    }
    ::closedir(dir);
    return entries;
}

struct Level {
    Identity id;
    std::vector<Entry> entries;
    std::size_t next = 0;
    std::string nameInParent;
};

// Removes what it can below the directory open at `top`. Only one directory
// of the tree is open at a time: going down closes the parent, coming back
// re-opens it through ".." and goes on only when that is still the very
// directory left (same device and inode), so a directory moved away during
// the walk cannot lead the removal elsewhere. Failures are left for the
// final rmdir of the top directory to show.
void emptyTree(UniqueFd top, const Identity& topId, const Identity& rootId) {
    std::vector<Level> stack;
    stack.push_back(Level{topId, listDirectory(top.get()), 0, {}});
    UniqueFd current = std::move(top);
    while (true) {
        Level& level = stack.back();
        if (level.next == level.entries.size()) {
            if (stack.size() == 1) {
                return;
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
        const Entry& entry = level.entries[level.next++];
        const char* name = entry.name.c_str();
        if (!entry.directory) {
            ::unlinkat(current.get(), name, 0);
            continue;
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
        if (!identifyFd(child.get(), childId) || !sameMount(childId, topId) ||
            sameObject(childId, rootId)) {
            continue;  // another file system, or the root: stays, and so does the tree
        }
        std::vector<Entry> childEntries = listDirectory(child.get());
        if (childEntries.empty()) {
            child.close();
            ::unlinkat(current.get(), name, AT_REMOVEDIR);
            continue;
        }
        std::string childName = entry.name;
        current = std::move(child);
        stack.push_back(Level{childId, std::move(childEntries), 0, std::move(childName)});
    }
}

}  // namespace

int removeDirectoryTree(const std::string& nativePath, int recursive) {
    if (recursive) {
        UniqueFd top(::open(withoutTrailingSlashes(nativePath).c_str(), kDirectoryOpenFlags));
        if (top.valid()) {
            Identity topId;
            Identity rootId;
            // Without both identities there is no telling whether this is
            // the root: refuse rather than guess.
            if (!identifyFd(top.get(), topId) || !identify(AT_FDCWD, "/", 0, rootId) ||
                sameObject(topId, rootId)) {
                return 1;
            }
            emptyTree(std::move(top), topId, rootId);
        }
    }
    return ::rmdir(nativePath.c_str()) == 0 ? 0 : 1;
}

}  // namespace uninstall
