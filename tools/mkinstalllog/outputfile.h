// SPDX-License-Identifier: MIT
// Writing a file so that a failure never destroys what stood at its path:
// the content goes to a new temporary file beside it, which is renamed over
// the path only once it is complete.
#pragma once

#include <sys/types.h>

#include <string>

#include "util/file.h"

namespace uninstall {

class ReplacingFile {
  public:
    // Creates the temporary file (with `mode`, less the umask) in the
    // directory of `path`. Throws LogWriteError when something other than a
    // regular file stands at `path` (a symbolic link, a directory), or when
    // the directory cannot take the temporary file.
    ReplacingFile(const std::string& path, mode_t mode);
    // Removes the temporary file unless commit() succeeded.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    int fd() const { return file.get(); }
    const std::string& path() const { return target; }
    // The base name of the temporary file, which lies in the target's
    // directory until commit().
    const std::string& temporaryName() const { return temporary; }

    // Flushes the content to the disk and renames the temporary file over
    // the path; throws LogWriteError on failure, leaving the path as it was.
    void commit();

  private:
    std::string target;
    std::string name;
    std::string temporary;
    UniqueFd directory;
    UniqueFd file;
    bool committed = false;
};

// Copies the regular file `from` to `to` through a ReplacingFile, with mode
// 0755. Throws LogWriteError on failure.
void installProgram(const std::string& from, const std::string& to);

}  // namespace uninstall
