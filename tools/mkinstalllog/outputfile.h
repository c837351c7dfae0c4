// SPDX-License-Identifier: MIT
// Writing mkinstalllog's output files so that a failure never destroys what
// stood at their paths (see util/unix/atomicfile.h), with failures raised as
// LogWriteError in the tool's words.
#pragma once

#include <sys/types.h>

#include <string>

#include "util/unix/atomicfile.h"

namespace uninstall {

class ReplacingFile {
  public:
    // Creates the temporary file (with `mode`, less the umask) in the
    // directory of `path`. Throws LogWriteError when something other than a
    // regular file stands at `path` (a symbolic link, a directory), or when
    // the directory cannot take the temporary file.
    ReplacingFile(const std::string& path, mode_t mode);
    // The temporary file goes unless commit() succeeded.
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    int fd() const { return file.fd(); }
    const std::string& path() const { return target; }
    // The base name of the temporary file, which lies in the target's
    // directory until commit().
    const std::string& temporaryName() const { return file.temporaryName(); }

    // Flushes the content to the disk and renames the temporary file over
    // the path; throws LogWriteError on failure, leaving the path as it was.
    void commit();

  private:
    std::string target;
    AtomicFile file;
};

// Copies the regular file `from` to `to` through a ReplacingFile, with mode
// 0755. Throws LogWriteError on failure.
void installProgram(const std::string& from, const std::string& to);

}  // namespace uninstall
