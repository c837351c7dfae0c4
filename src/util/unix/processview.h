// SPDX-License-Identifier: MIT
// The file system as another process sees it: a name looked up the way that
// process's own lookup goes (from its root and working directory, through
// symbolic links), judged by its credentials (could it search every
// directory on the way and read the file?), and never entering a mount the
// caller has not allowed: a hung network or FUSE mount that nothing of
// interest lives on is never touched.
//
// Used to place the files an interpreter's command line names; a name is
// only a claim, so a file the process could not read is not reached.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace uninstall {

// What the kernel judges a process's access by: its file-system user and
// group, its supplementary groups, and whether its effective capabilities
// let it read and search everything (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH).
struct Credentials {
    uid_t user = 0;
    gid_t group = 0;
    std::vector<gid_t> groups;
    bool overridesPermissions = false;
};

// The credentials in the text of a process's "status" file; nothing when
// its Uid or Gid line is missing or malformed.
std::optional<Credentials> parseCredentials(std::string_view status);

// Whether a process with `credentials` may do `access` (R_OK, X_OK or both)
// on the entry with `status` at `path`. Mode and owner are judged as the
// kernel judges them; an entry with an access list, which could grant a
// named user or group more, is taken as permitting.
bool permits(const Credentials& credentials, const struct stat& status, int access,
             const std::string& path);

// The mounts of this process's namespace, and which of them lookups may
// enter.
class MountTable {
  public:
    // Reads `mountinfo`; an unreadable one gives a table that allows nothing.
    static MountTable load(const std::string& mountinfo = "/proc/self/mountinfo");

    // Allows the mount that `path` (absolute, without symbolic links) lies
    // on and every mount on the way to it. True when that allowed a mount
    // not allowed before.
    bool allowMountOf(std::string_view path);

    // Whether looking up `path` (absolute, without symbolic links) enters
    // only allowed mounts: the mount it lies on is allowed (those on the way
    // to it are then allowed too).
    bool mayLookUp(std::string_view path) const;

  private:
    struct Mount {
        std::uint64_t parent;
        std::string point;
    };
    // The file system a chroot's root lies on when no listed mount is at
    // "/"; no mount id the kernel gives.
    static constexpr std::uint64_t kUnlistedRoot = ~std::uint64_t{0};
    // The topmost mount `path` lies on, or nothing.
    std::optional<std::uint64_t> mountOf(std::string_view path) const;

    std::unordered_map<std::uint64_t, Mount> mounts;
    std::unordered_map<std::string, std::uint64_t> topmost;  // by mount point
    std::unordered_set<std::uint64_t> allowed;
};

// Where a process's lookup of a name ends.
struct Reached {
    std::string path;  // absolute in this process's view, no symbolic links
    dev_t device;
    ino_t inode;
    bool directory;
};

// Why a lookup did not reach a file.
enum class Unreached {
    Missing,    // no such file, a loop, or not the kind asked for
    Forbidden,  // the process could not search the way or read the file
    Mount,      // the way enters a mount not allowed
};

// Looks up `name` as a process whose root is `root` and whose working
// directory is `cwd` (both absolute paths in this process's view) does, and
// requires that the process could read what it reaches: a regular file, or
// with `directory` a directory (which it must also be able to search).
struct Lookup {
    std::optional<Reached> reached;
    Unreached why = Unreached::Missing;
};
Lookup lookUpAs(std::string_view root, std::string_view cwd, std::string_view name,
                const Credentials& credentials, const MountTable& mounts, bool directory = false);

// The jars ("*.jar", "*.JAR") in the directory `directory` that a process
// with `credentials` could read, as a Java class path's "dir/*" names them;
// at most `limit` entries are looked at.
std::vector<Reached> jarsIn(const Reached& directory, const Credentials& credentials,
                            const MountTable& mounts, std::size_t limit = 4096);

}  // namespace uninstall
