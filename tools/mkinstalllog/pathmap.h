// SPDX-License-Identifier: MIT
// How paths on disk become paths in the log, and back: --root takes the
// staging tree off every path (the log names the files where they will be
// once installed), --relative writes the items inside the product directory
// relative to it (the product may then be moved). Every path here is
// absolute and lexically normal, without a trailing '/'.
#pragma once

#include <string>

namespace uninstall {

// Whether `path` lies strictly inside `directory`.
bool isUnder(const std::string& path, const std::string& directory);

class PathMapper {
  public:
    // `stage` is empty or the resolved staging tree; `product` the resolved
    // product directory on disk.
    PathMapper(std::string stage, const std::string& product, bool relative);

    // Where `onDisk` will be after installation.
    std::string installed(const std::string& onDisk) const;

    // How the log names `onDisk`: installed, and relative to the product
    // directory (itself ".") when asked to and it lies there.
    std::string logged(const std::string& onDisk) const;

    // Where the listed `path` stands on disk: as it is when it is or lies
    // in the staging tree, otherwise taken as installed and put into it. A
    // list made by a staged install may name either.
    std::string onDisk(const std::string& path) const;

  private:
    std::string stage;
    std::string product;  // installed
    bool relative;
};

}  // namespace uninstall
