// SPDX-License-Identifier: MIT
// The rollback's steps for one logged item: the native path it names, its
// removal through trusted ground, and the reason line when it stays. The
// loop over the log that takes these steps is the Logger's (Logger::rollback),
// spread over the cores by ParallelRemoval; the checks take the same path and
// reason so that they predict what the removal meets.
#pragma once

#include <string>
#include <string_view>

#include "kernel/itemlist.h"
#include "util/unix/basicfilesys.h"
#include "util/unix/saferesolve.h"

namespace uninstall {

// The native path a logged item names: its text normalised against `start`
// (when given) instead of the current directory, written in the item's
// name form, without trailing '/'. Only the text is converted; the start
// directory's own name stays the bytes it is. Raises what the conversion
// raises.
std::string itemNativePath(const LogItem& item, const StartDirectory* start);

// Whether the rollback can remove items of `kind` (file, directory,
// recursive directory).
bool removable(int kind);

// The item at `nativePath` (itemNativePath) removed as `kind`, the way to it
// walked by `resolver`: gone already counts as removed, a way over ground
// others can change keeps it (Kept::Untrusted), and the entry itself goes
// relative to its directory (removeFileAt, removeDirectoryAt).
Outcome removeItem(TrustedResolver& resolver, const std::string& nativePath, int kind);

// Why an item stayed, as one line in the current language (no line end).
std::wstring keptReason(const Outcome& outcome);

// Rollback steps for one item, made as the rollback makes them: the way to
// the item is walked through trusted ground (see saferesolve.h) and the
// entry is removed relative to its directory (removeItem). 1 when the item
// is gone afterwards, removed or not there (a component on the way missing
// or no directory), 0 when it stays, the way leads over ground others can
// change, or the walk fails. A path that is itself a symbolic link is
// unlinked, whatever it points to; its target is never touched. A trailing
// '/' left by normalisation is dropped first, so that the entry itself is
// removed, not what a link leads to.
int deleteFileItem(std::wstring_view path);
int deleteDirectoryItem(std::wstring_view path, int recursive);

}  // namespace uninstall
