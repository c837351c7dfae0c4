// SPDX-License-Identifier: MIT
#include "mkinstalllog/producttree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string_view>

#include "kernel/logger.h"
#include "mkinstalllog/logwriter.h"
#include "util/file.h"
#include "util/unix/filesys.h"

namespace uninstall {

namespace {

constexpr int kOpenDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

std::string describeErrno(const std::string& what, const std::string& path, int error) {
    if (error == EMFILE || error == ENFILE) {
        return what + " " + path + ": " + std::strerror(error) +
               " (the tree is nested deeper than open descriptors allow)";
    }
    return what + " " + path + ": " + std::strerror(error);
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

struct DirEntry {
    std::string name;
    // What the listing said; only a hint, since the entry may change before
    // it is opened.
    bool mayBeDirectory;
};

// An open directory and what it held when it was read.
struct Frame {
    std::string path;
    DirectoryStream stream;
    std::vector<DirEntry> entries;
    std::size_t next = 0;
};

// Takes ownership of `fd` (a directory opened with kOpenDirectoryFlags) and
// reads its entries except "." and "..", sorted by name.
Frame readDirectory(std::string path, UniqueFd fd) {
    Frame frame;
    frame.path = std::move(path);
    frame.stream = DirectoryStream(::fdopendir(fd.get()));
    if (frame.stream == nullptr) {
        throw LogWriteError(describeErrno("cannot read directory", frame.path, errno));
    }
    fd.release();
    errno = 0;
    while (const dirent* entry = ::readdir(frame.stream.get())) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        frame.entries.push_back({name, entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN});
        errno = 0;
    }
    if (errno != 0) {
        throw LogWriteError(describeErrno("cannot read directory", frame.path, errno));
    }
    std::sort(frame.entries.begin(), frame.entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return frame;
}

// Moves the non-directory entries of `root` named in `options.lastNames` to
// the end (before `root`, which is last) and drops those named in
// `options.skippedNames`.
void arrangeRootEntries(const std::string& root, const TreeWalkOptions& options,
                        std::vector<TreeEntry>& entries) {
    std::vector<TreeEntry> kept;
    std::vector<TreeEntry> deferred(options.lastNames.size());
    kept.reserve(entries.size());
    for (TreeEntry& entry : entries) {
        if (entry.kind != KindFile || parentOf(entry.nativePath) != root) {
            kept.push_back(std::move(entry));
            continue;
        }
        const std::string name = baseNameOf(entry.nativePath);
        if (contains(options.skippedNames, name)) {
            continue;
        }
        const auto last = std::find(options.lastNames.begin(), options.lastNames.end(), name);
        if (last != options.lastNames.end()) {
            deferred[static_cast<std::size_t>(last - options.lastNames.begin())] = std::move(entry);
            continue;
        }
        kept.push_back(std::move(entry));
    }
    // The root is the last entry; the deferred ones go just before it.
    TreeEntry rootEntry = std::move(kept.back());
    kept.pop_back();
    for (TreeEntry& entry : deferred) {
        if (!entry.nativePath.empty()) {
            kept.push_back(std::move(entry));
        }
    }
    kept.push_back(std::move(rootEntry));
    entries = std::move(kept);
}

}  // namespace

std::string parentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<TreeEntry> listProductTree(const std::string& root, const TreeWalkOptions& options) {
    UniqueFd rootFd(::open(root.c_str(), kOpenDirectoryFlags));
    if (!rootFd.valid()) {
        throw LogWriteError(describeErrno("cannot read directory", root, errno));
    }
    std::vector<TreeEntry> out;
    // An explicit stack: a deep tree must not exhaust the call stack. Each
    // level keeps its directory open, so that the next one is opened
    // relative to it and never through a path that may have changed.
    std::vector<Frame> stack;
    std::set<std::string> met;
    stack.push_back(readDirectory(root, std::move(rootFd)));
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.entries.size()) {
            out.push_back({KindDirectory, std::move(frame.path)});
            stack.pop_back();
            continue;
        }
        const DirEntry& entry = frame.entries[frame.next++];
        std::string path = frame.path + "/" + entry.name;
        if (options.excluded && options.excluded(path)) {
            continue;
        }
        if (contains(options.recursiveDirectories, path)) {
            // Opened as the walk would, so that only a real directory (not a
            // link to one) becomes a recursive item.
            UniqueFd child(
                ::openat(::dirfd(frame.stream.get()), entry.name.c_str(), kOpenDirectoryFlags));
            if (!child.valid()) {
                throw LogWriteError(describeErrno("cannot log as a recursive directory", path,
                                                  errno == ELOOP ? ENOTDIR : errno));
            }
            met.insert(path);
            out.push_back({KindRecursiveDirectory, std::move(path)});
            continue;
        }
        if (entry.mayBeDirectory) {
            if (options.beforeOpen) {
                options.beforeOpen(path);
            }
            UniqueFd child(
                ::openat(::dirfd(frame.stream.get()), entry.name.c_str(), kOpenDirectoryFlags));
            if (child.valid()) {
                Frame next = readDirectory(std::move(path), std::move(child));
                stack.push_back(std::move(next));  // invalidates `frame`
                continue;
            }
            // Not a directory any more (ENOTDIR), or a symbolic link now
            // (ELOOP): logged as the file it is. Gone (ENOENT): logged all
            // the same, as the listing named it.
            if (errno != ENOTDIR && errno != ELOOP && errno != ENOENT) {
                throw LogWriteError(describeErrno("cannot read directory", path, errno));
            }
        }
        out.push_back({KindFile, std::move(path)});
    }
    for (const std::string& path : options.recursiveDirectories) {
        if (met.count(path) == 0) {
            throw LogWriteError("cannot log " + path +
                                " as a recursive directory: the walk does not reach it");
        }
    }
    arrangeRootEntries(root, options, out);
    return out;
}

bool removalOrderLess(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (true) {
        while (i < a.size() && a[i] == '/') {
            ++i;
        }
        while (j < b.size() && b[j] == '/') {
            ++j;
        }
        if (i == a.size() || j == b.size()) {
            // One holds the other (or they are equal): the longer goes first.
            return i != a.size() && j == b.size();
        }
        const std::size_t endA = std::min(a.find('/', i), a.size());
        const std::size_t endB = std::min(b.find('/', j), b.size());
        const std::string_view partA(a.data() + i, endA - i);
        const std::string_view partB(b.data() + j, endB - j);
        if (partA != partB) {
            return partA < partB;
        }
        i = endA;
        j = endB;
    }
}

std::string lexicallyNormal(const std::string& path, const std::string& base) {
    return lexicallyNormal(!path.empty() && path[0] == '/' ? path : base + "/" + path);
}

std::vector<TreeEntry> listNamedFiles(const std::string& root,
                                      const std::vector<std::string>& paths,
                                      const TreeWalkOptions& options) {
    std::set<std::string> files;
    std::set<std::string> directories;
    const std::string prefix = root + "/";
    // Whether `path` or a directory that holds it is left out, or lies in a
    // recursive item.
    const auto leftOut = [&](const std::string& path) {
        for (std::string at = path; at != "/" && at != root; at = parentOf(at)) {
            if ((options.excluded && options.excluded(at)) ||
                (at != path && contains(options.recursiveDirectories, at))) {
                return true;
            }
        }
        return false;
    };
    std::vector<std::string> named = paths;
    named.insert(named.end(), options.recursiveDirectories.begin(),
                 options.recursiveDirectories.end());
    for (const std::string& path : named) {
        if (parentOf(path) == root && contains(options.skippedNames, baseNameOf(path))) {
            continue;
        }
        if (leftOut(path)) {
            continue;
        }
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0) {
            throw LogWriteError(describeErrno("cannot find listed file", path, errno));
        }
        if (path == root) {
            continue;
        }
        (S_ISDIR(status.st_mode) ? directories : files).insert(path);
        if (path.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        for (std::string parent = parentOf(path); parent != root; parent = parentOf(parent)) {
            directories.insert(parent);
        }
    }
    std::vector<TreeEntry> out;
    out.reserve(files.size() + directories.size() + 1);
    for (const std::string& path : files) {
        out.push_back({KindFile, path});
    }
    for (const std::string& path : directories) {
        out.push_back(
            {contains(options.recursiveDirectories, path) ? KindRecursiveDirectory : KindDirectory,
             path});
    }
    std::sort(out.begin(), out.end(), [](const TreeEntry& a, const TreeEntry& b) {
        return removalOrderLess(a.nativePath, b.nativePath);
    });
    out.push_back({KindDirectory, root});
    arrangeRootEntries(root, options, out);
    return out;
}

}  // namespace uninstall
