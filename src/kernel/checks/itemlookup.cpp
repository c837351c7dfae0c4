// SPDX-License-Identifier: MIT
#include "kernel/checks/itemlookup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "util/unix/filesys.h"

namespace uninstall {

namespace {

// The directory `path` (absolute) names, opened one name at a time: a path
// beyond PATH_MAX cannot be opened whole. Links on the way are followed as
// the whole path's lookup would follow them.
UniqueFd openByComponents(const std::string& path) {
    UniqueFd current(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::size_t at = 0;
    while (current.valid() && at < path.size()) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        if (slash > at) {
            const std::string name = path.substr(at, slash - at);
            current =
                UniqueFd(::openat(current.get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        }
        at = slash + 1;
    }
    return current;
}

}  // namespace

bool isSymbolicLink(const File& file) {
    const std::string path = withoutTrailingSlashes(file.getNativePath());
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool endsInSlash(const std::string& path) {
    return path.size() > 1 && path.back() == '/';
}

EntryType lookUp(const File& file, ParentDirectory& parent, struct statx& info) {
    return lookUp(file.getNativePath(), parent, info);
}

EntryType lookUp(const std::string& path, ParentDirectory& parent, struct statx& info) {
    if (endsInSlash(path)) {
        // "x/" asks whether x is a directory, which the link test does not.
        return EntryType::NeedsFullTest;
    }
    const ParentDirectory::Location place = parent.locate(path);
    if (statx(place.directory, place.name, AT_SYMLINK_NOFOLLOW, kItemFields, &info) != 0) {
        return EntryType::Missing;
    }
    return S_ISLNK(info.stx_mode) ? EntryType::Link : EntryType::Other;
}

bool isScript(const ParentDirectory::Location& location) {
    const UniqueFd fd(::openat(location.directory, location.name,
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
        return false;
    }
    char start[2];
    return ::read(fd.get(), start, sizeof start) == 2 && start[0] == '#' && start[1] == '!';
}

ParentDirectory::Location ParentDirectory::locate(const std::string& nativePath) {
    const std::size_t slash = nativePath.rfind('/');
    if (slash == std::string::npos || slash + 1 == nativePath.size()) {
        return Location{AT_FDCWD, nativePath.c_str()};
    }
    const std::string_view directory(nativePath.data(), slash == 0 ? 1 : slash);
    if (directory != path) {
        path.assign(directory);
        factsKnown = false;
        kernelPathKnown = false;
        // Resolved the way the full path's lookup resolves it: links on the
        // way are followed, search permission is needed.
        descriptor = UniqueFd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!descriptor.valid() && errno == ENAMETOOLONG) {
            // Beyond PATH_MAX the removal walks one name at a time, and so
            // does this: what it removes there is looked at.
            descriptor = openByComponents(path);
        }
    }
    if (!descriptor.valid()) {
        return Location{AT_FDCWD, nativePath.c_str()};
    }
    return Location{descriptor.get(), nativePath.c_str() + slash + 1};
}

ParentDirectory::Location ParentDirectory::adopt(const std::string& nativePath,
                                                 UniqueFd directory) {
    const std::size_t slash = nativePath.rfind('/');
    path.assign(nativePath, 0, slash == 0 ? 1 : slash);
    descriptor = std::move(directory);
    factsKnown = false;
    kernelPathKnown = false;
    return locate(nativePath);
}

void ParentDirectory::forget() {
    path.clear();
    descriptor.close();
    factsKnown = false;
    kernelPathKnown = false;
    haveMount = false;
}

const ParentDirectory::Facts* ParentDirectory::facts() {
    if (!descriptor.valid()) {
        return nullptr;
    }
    if (!factsKnown) {
        known = Facts{};
        if (statx(descriptor.get(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW,
                  STATX_TYPE | STATX_MODE | STATX_UID | STATX_MNT_ID, &known.status) != 0) {
            return nullptr;
        }
        // A read-only mount is a property of the mount: asked once per mount.
        const std::uint64_t mount = known.status.stx_mnt_id;
        const bool mountKnown = (known.status.stx_mask & STATX_MNT_ID) != 0;
        if (mountKnown && haveMount && mount == lastMount) {
            known.readOnly = lastMountReadOnly;
        } else {
            struct statfs info;
            known.readOnly =
                fstatfs(descriptor.get(), &info) == 0 && (info.f_flags & ST_RDONLY) != 0;
            haveMount = mountKnown;
            lastMount = mount;
            lastMountReadOnly = known.readOnly;
        }
        if (self == 0) {
            known.mayRemove = true;
        } else if (self == known.status.stx_uid) {
            known.mayRemove = (known.status.stx_mode & (S_IWUSR | S_IXUSR)) == (S_IWUSR | S_IXUSR);
        } else {
            // Group, others, or an access list: only the kernel can tell.
            known.mayRemove = faccessat(descriptor.get(), ".", W_OK | X_OK, 0) == 0;
        }
        factsKnown = true;
    }
    return &known;
}

const std::string& ParentDirectory::kernelPath() {
    if (!kernelPathKnown) {
        kernelPathKnown = true;
        resolved.clear();
        if (descriptor.valid()) {
            resolved = pathOfDescriptor(descriptor.get()).value_or(std::string());
        }
    }
    return resolved;
}

}  // namespace uninstall
