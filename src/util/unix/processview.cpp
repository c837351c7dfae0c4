// SPDX-License-Identifier: MIT
// The file system as another process sees it.
#include "util/unix/processview.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <deque>
#include <sstream>

#include "util/unix/handles.h"
#include "util/unix/mountinfo.h"

namespace uninstall {

namespace {

// The capabilities that lift the read and search checks.
constexpr unsigned long long kDacOverride = 1ull << 1;
constexpr unsigned long long kDacReadSearch = 1ull << 2;
// As many symbolic links as the kernel follows in one lookup.
constexpr int kMaxLinks = 40;
// The extended attribute under which Linux keeps an entry's POSIX access list.
constexpr const char* kAccessList = "system.posix_acl_access";
// Mode 0750 splits into owner 7 (shift 6), group 5 (shift 3) and others 0 (no shift). Each triple
// has the layout of R_OK (4) and X_OK (1), so permits can test the access asked for against it
// directly.
constexpr mode_t kOwnerShift = 6;
constexpr mode_t kGroupShift = 3;
constexpr mode_t kPermissionBits = 7;

// The numbers after `key` on its line of `status`.
std::optional<std::vector<unsigned long long>> numbersAfter(std::string_view status,
                                                            std::string_view key, int base = 10) {
    std::size_t at = 0;
    while (at < status.size()) {
        std::size_t end = status.find('\n', at);
        if (end == std::string_view::npos) {
            end = status.size();
        }
        std::string_view line = status.substr(at, end - at);
        if (line.starts_with(key)) {
            // A line that holds the key and nothing else gives an empty list, not nullopt: a
            // process without supplementary groups is no error. One malformed or overflowing word
            // rejects the whole line.
            std::vector<unsigned long long> numbers;
            std::istringstream words{std::string(line.substr(key.size()))};
            std::string word;
            while (words >> word) {
                char* stop = nullptr;
                errno = 0;
                const unsigned long long value = std::strtoull(word.c_str(), &stop, base);
                if (errno != 0 || stop == word.c_str() || *stop != '\0') {
                    return std::nullopt;
                }
                numbers.push_back(value);
            }
            return numbers;
        }
        // For a last line without a newline, end is the size of the text, so this steps past it
        // and ends the loop.
        at = end + 1;
    }
    return std::nullopt;
}

// Splits at slashes and drops empty parts, so "/a//b/" gives "a", "b" and "/" gives nothing. "."
// and ".." are kept for lookUpAs to interpret. A deque, because lookUpAs takes names from the
// front and puts a link's target back there.
std::deque<std::string> components(std::string_view path) {
    std::deque<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string_view::npos) {
            slash = path.size();
        }
        if (slash > at) {
            parts.emplace_back(path.substr(at, slash - at));
        }
        at = slash + 1;
    }
    return parts;
}

std::string joined(std::string_view root, const std::vector<std::string>& inner) {
    // A root of "/" counts as empty so that the result does not begin with two slashes: "/" with
    // {"a"} gives "/a", "/srv/c" with {"a"} gives "/srv/c/a".
    std::string path(root == "/" ? "" : root);
    for (const std::string& part : inner) {
        path += '/';
        path += part;
    }
    return path.empty() ? std::string("/") : path;
}

bool hasAccessList(const std::string& path) {
    // With no buffer and size 0 the call only reports the attribute's length. A missing attribute
    // or any other failure gives -1 and counts as no list.
    return ::lgetxattr(path.c_str(), kAccessList, nullptr, 0) > 0;
}

}  // namespace

std::optional<Credentials> parseCredentials(std::string_view status) {
    const auto uids = numbersAfter(status, "Uid:");
    const auto gids = numbersAfter(status, "Gid:");
    // Real, effective, saved and file-system ids: the kernel judges file
    // access by the last.
    constexpr std::size_t kIds = 4;
    if (!uids || !gids || uids->size() != kIds || gids->size() != kIds) {
        return std::nullopt;
    }
    Credentials credentials;
    credentials.user = static_cast<uid_t>(uids->back());
    credentials.group = static_cast<gid_t>(gids->back());
    // A missing or malformed Groups or CapEff line does not fail the parse. It leaves no
    // supplementary groups and no override, the stricter reading.
    if (const auto groups = numbersAfter(status, "Groups:")) {
        for (unsigned long long group : *groups) {
            credentials.groups.push_back(static_cast<gid_t>(group));
        }
    }
    constexpr int kHex = 16;
    if (const auto capabilities = numbersAfter(status, "CapEff:", kHex);
        capabilities && capabilities->size() == 1) {
        // Either capability is enough: a mask of 4 has the bit of kDacReadSearch and gives true, a
        // mask of 1 has neither and gives false.
        credentials.overridesPermissions =
            (capabilities->front() & (kDacOverride | kDacReadSearch)) != 0;
    }
    return credentials;
}

bool permits(const Credentials& credentials, const struct stat& status, int access,
             const std::string& path) {
    // Holds for reading and for searching directories, which is all that lookUpAs asks about.
    if (credentials.overridesPermissions) {
        return true;
    }
    mode_t bits;
    const bool owner = credentials.user == status.st_uid;
    // Exactly one class is judged, the first that fits. An owner whose own bits refuse is not
    // tried again as group or other: mode 0077 shuts its owner out.
    if (owner) {
        bits = (status.st_mode >> kOwnerShift) & kPermissionBits;
    } else if (credentials.group == status.st_gid ||
               std::find(credentials.groups.begin(), credentials.groups.end(), status.st_gid) !=
                   credentials.groups.end()) {
        bits = (status.st_mode >> kGroupShift) & kPermissionBits;
    } else {
        bits = status.st_mode & kPermissionBits;
    }
    // Every requested bit must be there: R_OK | X_OK is 5, and a triple of 4 fails it.
    if ((bits & static_cast<mode_t>(access)) == static_cast<mode_t>(access)) {
        return true;
    }
    // The owner is left out because an access list gives the owner no more than the mode's owner
    // bits do. The attribute is read only once the mode has refused, which spares most entries a
    // system call.
    return !owner && hasAccessList(path);
}

MountTable MountTable::load(const std::string& mountinfo) {
    MountTable table;
    const std::string text = readMountInfo(mountinfo.c_str()).value_or(std::string());
    for (const std::string_view line : mountLines(text)) {
        std::uint64_t id;
        std::uint64_t parent;
        const std::string_view idField = mountField(line, kMountIdField);
        const std::string_view parentField = mountField(line, kMountParentField);
        const std::string_view pointField = mountField(line, kMountPointField);
        if (pointField.empty() ||
            std::from_chars(idField.data(), idField.data() + idField.size(), id).ec !=
                std::errc() ||
            std::from_chars(parentField.data(), parentField.data() + parentField.size(), parent)
                    .ec != std::errc()) {
            continue;
        }
        std::string point = unescapeMountPath(pointField);
        table.mounts[id] = Mount{parent, point};
        // Listed in the order mounted: a later mount at the same place
        // covers the earlier.
        table.topmost[point] = id;
    }
    // Must come before the root entry is added: otherwise a table that could not be read would
    // gain a mount at "/" that allowMountOf could then allow.
    if (table.mounts.empty()) {
        return table;
    }
    // In a chroot whose directory is not itself a mount point the table
    // lists no mount at "/": the kernel leaves out every mount outside the
    // root, the one the root lies on among them. What no listed mount
    // covers is on that file system; it stands in the table as a mount of
    // its own, the parent of the listed mounts whose parent is left out.
    if (!table.topmost.contains("/")) {
        // It is its own parent, which ends the climb in allowMountOf.
        table.mounts[kUnlistedRoot] = Mount{kUnlistedRoot, "/"};
        table.topmost["/"] = kUnlistedRoot;
    }
    for (auto& [id, mount] : table.mounts) {
        if (mount.point != "/" && !table.mounts.contains(mount.parent)) {
            const std::size_t slash = mount.point.rfind('/');
            const std::string_view point = mount.point;
            // The search starts one level above the mount point, or it would find the mount
            // itself. For "/srv/data" it starts at "/srv", for "/data" at "/".
            const std::string_view above = slash == 0 ? point.substr(0, 1) : point.substr(0, slash);
            mount.parent = table.mountOf(above).value_or(mount.parent);
        }
    }
    return table;
}

// Tries the path and then each shorter prefix: "/a/b", "/a", "/". Cutting at slashes keeps a mount
// at "/srv" from covering "/srvx". The path must be absolute, since the cut relies on finding a
// slash.
std::optional<std::uint64_t> MountTable::mountOf(std::string_view path) const {
    std::string prefix(path);
    for (;;) {
        if (const auto found = topmost.find(prefix.empty() ? std::string("/") : prefix);
            found != topmost.end()) {
            return found->second;
        }
        if (prefix.empty() || prefix == "/") {
            return std::nullopt;
        }
        prefix.resize(prefix.rfind('/'));
    }
}

bool MountTable::allowMountOf(std::string_view path) {
    std::optional<std::uint64_t> id = mountOf(path);
    bool added = false;
    // Up the chain of parents; a mount that is its own parent (or whose
    // parent lies outside this namespace) ends it.
    for (int depth = 0; id && depth < static_cast<int>(mounts.size()) + 1; ++depth) {
        // A mount already allowed had its parents allowed by the climb that added it, so there is
        // nothing left to do above it.
        if (!allowed.insert(*id).second) {
            break;
        }
        added = true;
        const auto mount = mounts.find(*id);
        if (mount == mounts.end() || mount->second.parent == *id) {
            break;
        }
        id = mount->second.parent;
    }
    return added;
}

bool MountTable::mayLookUp(std::string_view path) const {
    const std::optional<std::uint64_t> id = mountOf(path);
    // A path that no mount covers is refused, and so an empty table refuses everything.
    return id && allowed.count(*id) != 0;
}

Lookup lookUpAs(std::string_view root, std::string_view cwd, std::string_view name,
                const Credentials& credentials, const MountTable& mounts, bool directory) {
    if (root.empty() || root[0] != '/' || name.empty()) {
        return {};
    }
    std::vector<std::string> inner;
    if (name[0] != '/') {
        // The working directory, as the kernel names it, lies inside the
        // root; one outside it (moved away since) cannot be placed.
        if (cwd.empty() || cwd[0] != '/') {
            return {};
        }
        std::string_view within = cwd;
        if (root != "/") {
            // The character after the prefix must be a slash: with root "/srv/c", a working
            // directory of "/srv/cx" is outside. One equal to the root leaves `inner` empty.
            if (!cwd.starts_with(root) || (cwd.size() > root.size() && cwd[root.size()] != '/')) {
                return {};
            }
            within.remove_prefix(root.size());
        }
        for (std::string& part : components(within)) {
            inner.push_back(std::move(part));
        }
    }
    std::deque<std::string> todo = components(name);
    int links = 0;
    struct stat status;
    // The directory the lookup starts in must be searchable.
    std::string path = joined(root, inner);
    // Asked before stat(), here and in the loop before lstat(), because the call itself could hang
    // on a dead mount.
    if (!mounts.mayLookUp(path)) {
        return {std::nullopt, Unreached::Mount};
    }
    if (::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return {};
    }
    if (!permits(credentials, status, X_OK, path)) {
        return {std::nullopt, Unreached::Forbidden};
    }
    // Whether the place reached so far is a directory; a further name below a regular file ends
    // the lookup.
    bool isDirectory = true;
    while (!todo.empty()) {
        std::string part = std::move(todo.front());
        todo.pop_front();
        if (part == ".") {
            continue;
        }
        if (!isDirectory) {
            return {};
        }
        if (part == "..") {
            // At the process's root ".." stays where it is, so a name cannot climb out of a
            // chroot.
            if (!inner.empty()) {
                inner.pop_back();
            }
            continue;
        }
        inner.push_back(std::move(part));
        path = joined(root, inner);
        if (!mounts.mayLookUp(path)) {
            return {std::nullopt, Unreached::Mount};
        }
        if (::lstat(path.c_str(), &status) != 0) {
            return {};
        }
        if (S_ISLNK(status.st_mode)) {
            // Counted over the whole lookup, links met inside other links' targets included, so a
            // loop of links ends at the 41st.
            if (++links > kMaxLinks) {
                return {};
            }
            char target[PATH_MAX];
            const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
            // readlink() cuts a long target without an error, so a completely filled buffer may
            // hold only part of it and is refused.
            if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) {
                return {};
            }
            const std::string_view text(target, static_cast<std::size_t>(n));
            // The link's own name goes, so a relative target continues from the directory that
            // holds the link. An absolute one starts again at the process's root, not at ours.
            inner.pop_back();
            if (text[0] == '/') {
                inner.clear();
            }
            std::deque<std::string> more = components(text);
            // The target is walked before what was left of the name: for "cur/app.py" with "cur"
            // pointing to "v2/x", the list becomes "v2", "x", "app.py".
            todo.insert(todo.begin(), more.begin(), more.end());
            continue;
        }
        isDirectory = S_ISDIR(status.st_mode);
        // Only directories are judged during the walk; a file's read permission is judged once, at
        // the end.
        if (isDirectory && !permits(credentials, status, X_OK, path)) {
            return {std::nullopt, Unreached::Forbidden};
        }
    }
    // What the name ends at: re-examined (it may be the start directory).
    path = joined(root, inner);
    if (::stat(path.c_str(), &status) != 0) {
        return {};
    }
    if (directory ? !S_ISDIR(status.st_mode) : !S_ISREG(status.st_mode)) {
        return {};
    }
    // Listing a directory takes read permission, and reaching its entries takes search permission
    // as well.
    if (!permits(credentials, status, directory ? R_OK | X_OK : R_OK, path)) {
        return {std::nullopt, Unreached::Forbidden};
    }
    return {Reached{path, status.st_dev, status.st_ino, directory}, Unreached::Missing};
}

std::vector<Reached> jarsIn(const Reached& directory, const Credentials& credentials,
                            const MountTable& mounts, std::size_t limit) {
    std::vector<Reached> jars;
    DirectoryStream entries(opendir(directory.path.c_str()));
    std::size_t seen = 0;
    // A directory that cannot be opened gives an empty result. The limit counts every entry read,
    // "." and ".." included, not just jars, so it bounds the work in a huge directory.
    while (entries && seen < limit) {
        const dirent64* entry = readdir64(entries.get());
        if (entry == nullptr) {
            break;
        }
        ++seen;
        const std::string_view name = entry->d_name;
        if (!name.ends_with(".jar") && !name.ends_with(".JAR")) {
            continue;
        }
        // The full lookup follows a jar that is a symbolic link and drops what the process could
        // not read, what lies on a mount not allowed, and a directory that merely has a jar's
        // name.
        const Lookup found = lookUpAs("/", directory.path, name, credentials, mounts);
        if (found.reached) {
            jars.push_back(*found.reached);
        }
    }
    return jars;
}

}  // namespace uninstall
