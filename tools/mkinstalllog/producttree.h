// SPDX-License-Identifier: MIT
// What a product consists of, in removal order: either found by walking its
// directory, or taken from a list of installed files. Both give each entry
// before the directory that holds it.
//
// The walk never leaves the product. It goes from open directory to open
// directory (openat with O_NOFOLLOW | O_DIRECTORY), so a directory that is
// swapped for a symbolic link while the walk runs is logged as the link it
// has become, and the link's target is never read.
//
// Failures are reported by throwing LogWriteError.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace uninstall {

// The directory that holds `path`: what precedes its last '/', "/" for an
// entry of the root directory, "." for a name without '/'.
std::string parentOf(const std::string& path);
// What follows the last '/' of `path`; all of it when it has none.
std::string baseNameOf(const std::string& path);

// One entry of a product, as found on disk.
struct TreeEntry {
    int kind;                // KindFile, KindDirectory or KindRecursiveDirectory
    std::string nativePath;  // absolute, in the locale's encoding
};

struct TreeWalkOptions {
    // Non-directory entries of the root with these names are moved to the
    // end, in this order, just before the root itself.
    std::vector<std::string> lastNames;
    // Non-directory entries of the root with these names are left out.
    std::vector<std::string> skippedNames;
    // Entries for whose path this returns true are left out, and a
    // directory among them is not walked. Unset: none.
    std::function<bool(const std::string&)> excluded;
    // Directories below the root (absolute native paths) logged as one
    // KindRecursiveDirectory entry each, in a directory's place, without
    // looking inside them.
    std::vector<std::string> recursiveDirectories;
    // Called with a subdirectory's path just before it is opened. Tests use
    // it to change the tree at the one moment a path-based walk would be
    // fooled.
    std::function<void(const std::string&)> beforeOpen;
};

// Every entry under the directory `root` (an absolute native path without a
// trailing '/'), and `root` itself last, each entry before the directory
// that holds it: post-order, names sorted bytewise within a directory.
// Directories are logged as KindDirectory; files, symbolic links and
// anything else as KindFile. Throws LogWriteError when a directory cannot be
// read, or when one of `recursiveDirectories` is not a directory the walk
// meets.
std::vector<TreeEntry> listProductTree(const std::string& root,
                                       const TreeWalkOptions& options = {});

// The entries for the installed files `paths` (absolute, lexically normal
// native paths as they stand on disk), with every directory between one of
// them and `root` added, and `root` last; the same order as the walk. Files
// outside `root` are logged alone. A path named twice is logged once;
// `lastNames` and `skippedNames` apply to the entries directly in `root` as
// in the walk. A listed path that is excluded, or lies in an excluded
// directory or in one of `recursiveDirectories`, is left out; each of
// `recursiveDirectories` is logged with the directories that hold it.
// Throws LogWriteError when a listed path does not exist.
std::vector<TreeEntry> listNamedFiles(const std::string& root,
                                      const std::vector<std::string>& paths,
                                      const TreeWalkOptions& options);

// True when `a` comes before `b` in removal order: compared by path
// component, bytewise, and a path before every directory that holds it.
bool removalOrderLess(const std::string& a, const std::string& b);

// `path` made absolute against `base` (when it is relative) and lexically
// normal: no empty or "." components, ".." taken back, no trailing '/'.
// Symbolic links are not looked at.
std::string lexicallyNormal(const std::string& path, const std::string& base);

}  // namespace uninstall
