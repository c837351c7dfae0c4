// SPDX-License-Identifier: MIT
// Whether a file can be changed by someone other than the user running us.
//
// Run as root, the uninstaller removes whatever install.log lists and loads
// the hook library the log names. If another user can rewrite the log, the
// library, or a directory on the way to them (and so swap an entry for a
// symbolic link between the checks and the removal), that user decides what
// root deletes and which code root runs. These helpers find such a path.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace uninstall {

// Checks `nativePath` (a file) and every directory above it, after resolving
// symbolic links: each must be owned by root or by `trusted`, and must not be
// writable by group or others (a directory with the sticky bit set, such as
// /tmp, may be: others cannot rename or remove what they do not own there).
// Returns the first path that fails, or nothing when all pass. A path that
// cannot be examined is returned too.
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
