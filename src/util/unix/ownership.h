// SPDX-License-Identifier: MIT
// Whether a file can be changed by someone other than the user running us.
//
// Run as root, the uninstaller removes whatever install.log lists and loads
// the hook library the log names. If another user can rewrite the log, the
// library, or a directory on the way to them (and so swap an entry for a
// symbolic link between the checks and the removal), that user decides what
// root deletes and which code root runs. These helpers find such a path.
//
// The one rule of trusted ground, which the resolver of logged paths
// (saferesolve.h) and the judgement of the log and the hook library below
// both apply:
//  - ground that another user can change (a file or directory another user
//    owns, one that group or others may write, unless it is a sticky
//    directory, and anything on a file system another user mounted, whose
//    owners and modes are what that user's daemon answers) vouches for
//    nothing below it;
//  - a directory that others may add names to (a sticky directory that group
//    or others may write, such as /tmp) keeps what is ours (others can
//    neither rename nor remove it), but a name in it may be theirs: someone
//    may have moved a link or file of root's in there from a directory they
//    can write, or made a hard link to one. So nothing but a directory (which
//    nobody can move without write permission on it) is taken as ours there.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

namespace uninstall {

// How far users other than root and `trusted` reach a file or directory.
enum class Ground {
    Trusted,       // only root and `trusted` can change it or add a name to it
    OthersAdd,     // a sticky directory others may write: they may add names
    OthersChange,  // another owner, group or others may write, or a user's mount
};

// The ground of the file, directory or link with status `st` (a link's mode
// does not count: its permissions are never used). A file system mounted by
// a user other than root and `trusted` (FUSE, or a mount that names its
// user in `user_id=`) makes anything on it OthersChange; the mount table is
// read once and again only for a device it does not list yet.
Ground groundOf(const struct stat& st, uid_t trusted);

// Whether the entry with status `entry`, found in a directory of ground
// `holder`, can only have been put there by root or `trusted`: a directory
// always (nobody can move one without write permission on it), anything
// else only where nobody else may add names.
bool placedByTrusted(Ground holder, const struct stat& entry);

// Checks `nativePath` (a file or directory) and every directory above it,
// after resolving symbolic links, by the rule above: none may be ground
// others can change, and a file must lie in a directory others cannot add
// names to. Returns the first path that fails, or nothing when all pass. A
// path that cannot be examined is returned too.
std::optional<std::string> findForeignWritable(const std::string& nativePath, uid_t trusted);

// The same judgement of a file (or directory) already open as `fd`: its
// owner and mode through the descriptor itself, then every directory on the
// way to where the kernel says it lies, walked down from the root without
// following links. What is judged is the object held open, so a name swapped
// afterwards changes nothing for whoever reads or loads through `fd`. A walk
// that no longer leads to that object (moved, replaced, a link put on its
// way since it was opened) fails, naming the file's path; `shownPath` is
// named when the descriptor has no path at all.
std::optional<std::string> findForeignWritable(int fd, const std::string& shownPath, uid_t trusted);

}  // namespace uninstall
