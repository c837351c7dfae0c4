// SPDX-License-Identifier: MIT
// How the checks look an item up: relative to its directory, held open from
// one item to the next (ParentDirectory), with one status query that does
// not follow links (lookUp). Shared by the running and the removability
// check and by the status prefetch; not thread-safe: each thread keeps its
// own ParentDirectory.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "util/file.h"
#include "util/unix/handles.h"

namespace uninstall {

// The directory of the entry last looked up, held open. A log lists a
// directory's entries together, and a query relative to an open directory
// walks one name where the full path walks every component again. A filter
// forgets it at the start of each pass, so every pass sees the tree as it
// is then.
class ParentDirectory {
  public:
    struct Location {
        int directory;     // a descriptor, or AT_FDCWD
        const char* name;  // relative to `directory`
    };
    // Where to query `nativePath` (absolute, normalised, no trailing '/'):
    // its parent's descriptor and its last name, or AT_FDCWD and the path
    // itself when the parent cannot be opened, so that the query fails or
    // succeeds exactly as it would have on the full path. The name points
    // into `nativePath`.
    Location locate(const std::string& nativePath);
    void forget();

    // What the removal of an entry depends on in the directory last located,
    // read once per directory. Null when it could not be opened.
    struct Facts {
        struct statx status;  // type, mode, owner, attributes
        bool readOnly;        // its file system is mounted read-only
        bool mayRemove;       // write and search permission for this process
    };
    const Facts* facts();
    // The name the kernel gives the directory last located (links resolved),
    // or empty when it is not open.
    const std::string& kernelPath();

    // The effective user the facts are judged for: the one when this object
    // was made (a system call per item would cost more than the check).
    uid_t user() const { return self; }

    // Holds `directory` (reached some other way: a path too long to open
    // by name) as the directory of `nativePath`, which it then locates.
    Location adopt(const std::string& nativePath, UniqueFd directory);

  private:
    std::string path;  // of the directory held, or that could not be opened
    UniqueFd descriptor;
    uid_t self = ::geteuid();
    bool factsKnown = false;
    Facts known{};
    bool kernelPathKnown = false;
    std::string resolved;
    bool haveMount = false;  // lastMount holds the last directory's mount
    std::uint64_t lastMount = 0;
    bool lastMountReadOnly = false;
};

// What one status query of the item, links not followed, tells both
// filters, when it can stand in for the separate link test and the status
// query that follows links: for a path without a trailing '/' that is no
// link, the two report the same entry, and where the entry cannot be looked
// up neither can find it.
enum class EntryType { Missing, Link, Other, NeedsFullTest };

// Everything either filter asks of an item.
inline constexpr unsigned kItemFields = STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO;

// The one status query of `file` (not following a link), from `parent`;
// NeedsFullTest for "x/", which asks whether x is a directory.
EntryType lookUp(const File& file, ParentDirectory& parent, struct statx& info);
EntryType lookUp(const std::string& nativePath, ParentDirectory& parent, struct statx& info);

// Whether the item at `file` is itself a symbolic link. The filters' tests
// (stat, access) follow links and would judge the target, which the removal
// leaves alone: a logged link to the system's interpreter would otherwise
// block whenever that interpreter runs anywhere.
bool isSymbolicLink(const File& file);

bool endsInSlash(const std::string& path);

// Whether the file starts as a script does ("#!"): only then may an
// interpreter be holding it open without naming it.
bool isScript(const ParentDirectory::Location& location);

// A regular file with at least one execute bit.
inline bool isExecutableFile(mode_t mode) {
    return S_ISREG(mode) && (mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

}  // namespace uninstall
