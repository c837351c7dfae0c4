// SPDX-License-Identifier: MIT
// Resolution of logged paths through trusted ground only.
//
// A path is walked one component at a time from an open directory, each
// directory opened relative to the one before without following links
// (openat with O_PATH|O_NOFOLLOW|O_DIRECTORY) and judged by fstat of the
// descriptor itself by the rule of trusted ground (ownership.h). A symbolic
// link on the way is followed only when root or the trusted user owns it,
// nothing above it can be changed by anyone else, and its own directory
// takes no names from others (in a sticky /tmp someone may have moved a link
// of root's in); once the walk has passed ground another user can change (a
// directory they own or may write without the sticky bit, or a file system
// they mounted), no link below it is followed. The last
// component is never followed: the caller acts on it relative to the
// directory handed back (unlinkat, openat with O_NOFOLLOW), so a change made
// after the walk cannot redirect the action.
//
// The directories of the last path stay open, so that the entries of one
// directory, which a log lists together, cost one walk between them; at most
// kHeldDirectories descriptors are held whatever the depth.
//
// Not thread-safe: one resolver per thread.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "util/file.h"

namespace uninstall {

enum class Reach {
    Found,      // `directory` holds the last component, which may or may not exist
    Gone,       // a component on the way is missing or no directory
    Untrusted,  // the way leads through a link the rules do not follow
    Failed,     // the way cannot be walked; `error` holds the errno
};

struct Place {
    Reach reach = Reach::Failed;
    int directory = -1;          // with Found: owned by the resolver, valid until its next call
    const char* name = nullptr;  // with Found: the last component, into the caller's path
    int error = 0;
    bool untrusted = false;  // with Found: the way to `directory` passed ground others can change
    // With Found: a symbolic link was followed on the way to `directory`
    // (the start directory's own way counts for paths below it), so that
    // its spelling is not where it lies.
    bool linked = false;
};

// The directory relative paths start from, opened once at start-up.
struct StartDirectory {
    std::string nativePath;  // absolute, normalised
    UniqueFd descriptor;     // O_PATH
    bool untrusted = false;  // the way to it passed ground others can change
    bool othersAdd = false;  // others may add names to it (sticky, writable)
    bool linked = false;     // a symbolic link was followed on the way to it

    // Opens `nativePath` by the resolver's rules; a way that the rules refuse
    // still opens it (links followed by the kernel) but marks it untrusted.
    // An invalid descriptor when it cannot be opened at all.
    static StartDirectory open(const std::string& nativePath, uid_t trusted);
};

class TrustedResolver {
  public:
    static constexpr std::size_t kHeldDirectories = 24;
    // Links followed while one path is resolved, as the kernel allows.
    static constexpr int kMaxLinks = 40;

    // `trusted` is the user trusted besides root (the one running us).
    // `start` (borrowed, may be null) is where paths under its own path
    // begin; others begin at "/".
    explicit TrustedResolver(uid_t trusted, const StartDirectory* start = nullptr);

    // Walks to the directory holding the last component of `nativePath`
    // (absolute, normalised, without trailing '/'; "/" itself has no last
    // component and gives Failed with EBUSY). `nativePath` must outlive the
    // use of the name handed back.
    Place locate(const std::string& nativePath);

    // Closes what the last walk left open; the next walk starts afresh.
    void forget();

  private:
    struct Level {
        std::string name;
        UniqueFd descriptor;  // may be closed for levels far from the end
        bool untrusted = false;
        bool othersAdd = false;
        bool linked = false;
    };
    struct Step {
        Reach reach = Reach::Found;
        UniqueFd descriptor;
        bool untrusted = false;  // the way to it passed ground others can change
        bool othersAdd = false;  // others may add names to it
        int error = 0;
        bool linked = false;  // a link was followed to reach it
    };

    // The directory open at `descriptor`, judged; `untrusted` for the way.
    Step judged(UniqueFd descriptor, bool untrusted) const;
    // `othersAdd`: others may add names to `directory`.
    Step descend(int directory, bool untrusted, bool othersAdd, std::string_view name, int& links);
    Step follow(int directory, bool untrusted, std::string_view target, int& links);
    Step reopen(std::size_t level);
    int anchorDescriptor() const;
    bool anchorUntrusted() const;
    bool anchorOthersAdd() const;
    bool anchorLinked() const;

    uid_t trusted;
    const StartDirectory* start;
    UniqueFd root;
    bool rootUntrusted = false;
    bool rootOthersAdd = false;
    int rootError = 0;  // why `root` could not be opened
    // The directories of the last path, below `anchor` (0 "/", 1 the start).
    int anchor = -1;
    std::vector<Level> levels;
};

}  // namespace uninstall
