// SPDX-License-Identifier: MIT
#include "mkinstalllog/pathmap.h"

#include <utility>

namespace uninstall {

// The size test rules out `directory` itself and makes the index of the '/' test valid. That last
// test keeps "/opt/app2" out of "/opt/app".
bool isUnder(const std::string& path, const std::string& directory) {
    return path.size() > directory.size() && path.compare(0, directory.size(), directory) == 0 &&
           path[directory.size()] == '/';
}

// installed() reads the member `stage`, so `stage` must stay declared before `product`.
PathMapper::PathMapper(std::string stage, const std::string& product, bool relative)
    : stage(std::move(stage)), product(installed(product)), relative(relative) {}

// Cuts by length without comparing, so `onDisk` must lie in the stage: with "/tmp/s",
// "/tmp/s/opt/a" becomes "/opt/a".
std::string PathMapper::installed(const std::string& onDisk) const {
    return stage.empty() ? onDisk : onDisk.substr(stage.size());
}

std::string PathMapper::logged(const std::string& onDisk) const {
    std::string path = installed(onDisk);
    if (!relative) {
        return path;
    }
    if (path == product) {
        return ".";
    }
    if (!isUnder(path, product)) {
        return path;
    }
    // The extra one takes the slash: "/opt/app/bin/x" under "/opt/app" becomes "bin/x".
    path.erase(0, product.size() + 1);
    // The uninstaller expands a leading "~/" to $HOME and trims leading
    // blanks; "./" keeps such a name what it is.
    if (path[0] == '~' || path[0] == ' ' || path[0] == '\t') {
        path.insert(0, "./");
    }
    return path;
}

std::string PathMapper::onDisk(const std::string& path) const {
    if (stage.empty() || path == stage || isUnder(path, stage)) {
        return path;
    }
    // Appending "/" would leave the stage with a trailing slash.
    return path == "/" ? stage : stage + path;
}

}  // namespace uninstall
