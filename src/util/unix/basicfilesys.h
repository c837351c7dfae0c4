// SPDX-License-Identifier: MIT
// Directory-tree removal: files and directories, optionally with everything
// in them, relative to an open directory, and why one stayed.
#pragma once

#include <string>

namespace uninstall {

// Why an entry stayed after a removal. The removal primitives below return
// it and this layer includes nothing above it, so it sits here rather than
// with the kernel's rollback, which adds Untrusted for a way it will not walk
// and turns each value into a reason line (keptReason). The kernel's
// reachability check reuses it for why the way to an item is unsafe.
enum class Kept {
    Removed,      // nothing stayed: removed, or it was not there
    System,       // a system call refused: `error` holds its errno
    NotEmpty,     // a directory that still holds `firstEntry`
    MountPoint,   // a directory that another file system is mounted on
    Unplaceable,  // a directory of which nobody can tell whether it is a mount
    Untrusted,    // the way to it leads over ground others can change
};

struct Outcome {
    Kept kept = Kept::Removed;
    int error = 0;           // with Kept::System
    std::string firstEntry;  // with Kept::NotEmpty, when one could be read
    bool removed() const { return kept == Kept::Removed; }
};

// Where a directory stands among the mounts, relative to the directory that
// holds it.
enum class MountPlace {
    Same,     // on the same mount as its parent
    Other,    // the root of another mount (or another file system)
    Unknown,  // neither mount ids nor /proc/self/mountinfo can tell
};

// Whether the directory open at `fd` is a mount point, `parentFd` being the
// directory holding it. Uses the kernel's mount ids where it gives them and
// the mount table in /proc/self/mountinfo where it does not.
MountPlace placeAmongMounts(int parentFd, int fd);

// Why a recursive item at `place` keeps its content: MountPoint (Other),
// Unplaceable (Unknown), or nothing (Same: a removed() outcome).
Outcome keptByMount(MountPlace place);

// Removes the entry `name` of the directory open at `dirFd` as a logged file:
// a file, a link (never followed) or an empty directory. An entry that is not
// there counts as removed.
Outcome removeFileAt(int dirFd, const char* name);

// Removes the entry `name` of the directory open at `dirFd` as a logged
// directory: a link is unlinked as a link; a directory goes when it is empty
// or, with `recursive`, after everything in it. A recursive item that is a
// mount point, or that cannot be placed among the mounts, keeps its content.
// The rules of removeDirectoryTree hold for the content.
Outcome removeDirectoryAt(int dirFd, const char* name, bool recursive);

// The removals by path that the file objects offer (File::remove,
// Directory::remove), made the way the program removes a logged item: the
// path is walked through trusted ground only (TrustedResolver for the
// running user, see saferesolve.h), and the entry it names is removed
// relative to the directory that holds it, by removeFileAt or
// removeDirectoryAt. Both return 0 when the entry is gone, 1 when it stays,
// was not there, or its way leads over ground others can change.
//
// removeFileByPath: a file, a link (never followed) or an empty directory;
// with a trailing '/', only a directory.
int removeFileByPath(const std::string& nativePath);

// removeDirectoryTree: the directory at `nativePath`; with `recursive`,
// first everything in it.
//  - "/" (by device and inode, so "//" and "/." too) is refused: 1, and
//    nothing is touched;
//  - a symbolic link named as the directory is not entered and stays (1);
//  - links inside the tree are removed as links, even when one takes the
//    place of a directory while the walk runs;
//  - a directory that is a mount point, or that nobody can place among the
//    mounts, keeps its content (1); so does one of another mount inside the
//    tree, and the top stays too (1); without mount ids from the kernel the
//    mount table decides, and without that a directory on the same device
//    is not entered;
//  - what cannot be removed inside shows only as the failure of the top;
//  - the walk holds a fixed number of descriptors, however deep the tree.
int removeDirectoryTree(const std::string& nativePath, int recursive);

namespace seams {
// Called by the tree walk just before it climbs from a directory it has
// emptied back to its parent, with the directory's name in that parent.
// Null in the program; tests set it to move things at that exact moment.
extern void (*beforeClimbing)(const char* name);
// Called by the tree walk just before it opens the directory `name` that its
// listing showed, in the directory holding it.
extern void (*beforeEntering)(const char* name);
}  // namespace seams

}  // namespace uninstall
