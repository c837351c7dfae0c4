// Removal of directories, optionally with everything in them.
#pragma once

#include <string>

namespace uninstall {

// Removes the directory at `nativePath`; with `recursive`, first everything
// in it. Never follows a symbolic link, never crosses into another mounted
// file system, refuses the root directory. Returns 0 when the directory is
// gone, 1 when it is not.
int removeDirectoryTree(const std::string& nativePath, int recursive);

}  // namespace uninstall
