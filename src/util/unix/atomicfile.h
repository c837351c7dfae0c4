// SPDX-License-Identifier: MIT
// Writing a file so that a reader sees the old content or the whole new one,
// never a part, and a failure never destroys what stood at its path: the
// content goes to a new temporary file beside the path, which is renamed over
// it only once it is complete and on the disk.
//
// Every step returns 0 or the errno of the system call that failed, so that
// each caller words the failure its own way. Ownership: the object owns the
// temporary file until commit() succeeds, and removes it otherwise.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "util/unix/handles.h"

namespace uninstall {

class AtomicFile {
  public:
    // What may stand at the path and be replaced.
    enum class Existing {
        Anything,         // whatever rename() replaces (a link is replaced, not followed)
        RegularFileOnly,  // nothing but a regular file (or nothing at all)
    };

    AtomicFile() = default;
    // Removes the temporary file unless commit() succeeded.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file (with `mode`, less the umask) in the
    // directory of `path`; a relative path is taken against the directory
    // descriptor `base`. The directory is opened once here: the check, the
    // temporary file and the rename all meet that directory, whatever
    // happens to its name meanwhile. Returns 0, or EINVAL when the path
    // names no file (empty, "." or "..", ending in '/'), EEXIST when
    // `existing` is RegularFileOnly and something else stands at the path,
    // EAGAIN when every temporary name tried was taken, or the errno of the
    // open that failed.
    int create(const std::string& path, mode_t mode, Existing existing = Existing::Anything,
               int base = AT_FDCWD);

    // The temporary file, open for writing, after a successful create().
    int fd() const { return file.get(); }
    // Its name, in the directory of the path until commit().
    const std::string& temporaryName() const { return temporary; }

    // Appends all of `text`, retrying short writes; 0 or errno.
    int write(std::string_view text);

    // Puts the content on the disk and renames the temporary file over the
    // path: 0, or errno with the path as it was and the temporary file gone.
    // A link put at the path meanwhile is replaced, never followed.
    int commit();

    // Removes the temporary file now (nothing after commit()).
    void discard();

  private:
    UniqueFd directory;
    UniqueFd file;
    std::string name;       // the last component of the path
    std::string temporary;  // empty when no temporary file exists
};

}  // namespace uninstall
