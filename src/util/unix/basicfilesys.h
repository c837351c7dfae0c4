// SPDX-License-Identifier: MIT
// Directory-tree removal: a directory, optionally with everything in it.
#pragma once

#include <string>

namespace uninstall {

// Removes the directory at `nativePath`; with `recursive`, first everything
// in it. Never follows a symbolic link, never crosses into another mounted
// file system, refuses the root directory. Returns 0 when the directory is
// gone, 1 when it is not.
//
// With `recursive`:
//  - "/" (by device and inode, so "//" and "/." too) is refused: 1, and
//    nothing is touched;
//  - a symbolic link named as the directory is not entered and stays (1);
//  - links inside the tree are removed as links, even when one takes the
//    place of a directory while the walk runs;
//  - a directory of another mount stays with its content, so the top stays
//    too (1);
//  - what cannot be removed inside shows only as the failure of the top;
//  - the walk holds a fixed number of descriptors, however deep the tree.
int removeDirectoryTree(const std::string& nativePath, int recursive);

}  // namespace uninstall
