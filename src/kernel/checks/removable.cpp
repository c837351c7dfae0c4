// SPDX-License-Identifier: MIT
#include "kernel/checks/removable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "kernel/checks/statusprefetch.h"
#include "kernel/logger.h"
#include "kernel/rollback.h"
#include "util/messages.h"
#include "util/unix/basicfilesys.h"
#include "util/unix/handles.h"
#include "util/unix/saferesolve.h"

namespace uninstall {

// Judges whether the removal would fail on an item and words the reason. For a path without a
// trailing slash, matches locates the parent directory, statusOf supplies a recorded or fresh
// status, and judge weighs it against the directory's facts. The outcome stays in reason and
// error, which describe and record read, so both must follow the matches call for the same path.
// Recorded statuses serve the first pass only; the held directory is dropped before each pass.
void UnDeletableFilter::beginPass() {
    parent.forget();
    if (recorded != nullptr && !firstPass) {
        // A pass after a report: the user may have changed anything since.
        recorded->release();
        recorded = nullptr;
    }
    firstPass = false;
}

int UnDeletableFilter::matches(std::wstring_view path, NameForm form) {
    nativePathInto(path, form, normalPath, nativePath);
    reason = 0;
    error = 0;
    const std::string& native = nativePath;
    if (endsInSlash(native)) {
        // "x/" asks whether x is a directory; the plain test answers that.
        File file(path, form);
        return !isSymbolicLink(file) && file.exists() && !file.isWritable() ? 1 : 0;
    }
    // The name in place points into nativePath, so that string must stay unchanged until judge
    // returns.
    ParentDirectory::Location place = parent.locate(native);
    ItemStatuses::Status status;
    if (!statusOf(path, native, place, status)) {
        // Only "does not exist" lets an item pass unseen.
        return error == ENOENT || error == ENOTDIR ? 0 : 1;
    }
    return status.mode == 0 ? 0 : judge(status, place);
}

bool UnDeletableFilter::statusOf(std::wstring_view path, const std::string& native,
                                 ParentDirectory::Location& place, ItemStatuses::Status& status) {
    const ItemStatuses::Status* known = recorded != nullptr ? recorded->next(path) : nullptr;
    if (known != nullptr && known->mode != 0) {
        status = *known;
        return true;
    }
    // Not there, as far as the running check saw: asked again, since only
    // "does not exist" lets an item pass unseen.
    struct statx fresh;
    if (statx(place.directory, place.name, AT_SYMLINK_NOFOLLOW, kItemFields, &fresh) != 0) {
        error = errno;
        // AT_FDCWD means the parent could not be opened, so the whole path was too long. With an
        // open parent the last name itself is too long, and another walk would not help.
        if (error == ENAMETOOLONG && place.directory == AT_FDCWD) {
            error = locateLong(native, place);
            if (error == 0 &&
                statx(place.directory, place.name, AT_SYMLINK_NOFOLLOW, kItemFields, &fresh) != 0) {
                error = errno;
            }
        }
        if (error != 0) {
            return false;
        }
    }
    status = ItemStatuses::Status{path.data(), fresh.stx_mode, fresh.stx_uid, fresh.stx_attributes};
    return true;
}

int UnDeletableFilter::judge(const ItemStatuses::Status& status,
                             const ParentDirectory::Location& place) {
    // Removing a link needs rights on its directory only, so the item's own attributes and write
    // permission are skipped for links.
    const bool link = S_ISLNK(status.mode);
    if (!link && (status.attributes & STATX_ATTR_IMMUTABLE) != 0) {
        reason = msg::ItemImmutable;
        return 1;
    }
    if (!link && (status.attributes & STATX_ATTR_APPEND) != 0) {
        reason = msg::ItemAppendOnly;
        return 1;
    }
    const uid_t self = parent.user();
    const ParentDirectory::Facts* directory =
        place.directory == AT_FDCWD ? nullptr : parent.facts();
    if (directory != nullptr) {
        // These flags stop even root from removing entries, so they are tested before any shortcut
        // for user 0.
        if ((directory->status.stx_attributes & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0) {
            reason = msg::DirectoryLocked;
            return 1;
        }
        if (directory->readOnly) {
            reason = msg::ReadOnlyFileSystem;
            return 1;
        }
    }
    if (!link) {
        // Where mode and owner decide, the status answers; an access list
        // or a group only the kernel can judge.
        bool writable;
        if (directory != nullptr && self == 0) {
            writable = true;
        } else if (self == status.owner && self != 0) {
            // For the owner only the owner bits count: mode 0464 is not writable to its owner,
            // though the group may write.
            writable =
                (status.mode & S_IWUSR) != 0 && (directory == nullptr || !directory->readOnly);
            // Without directory facts a read-only mount has not been ruled out, so the kernel is
            // asked as well.
            if (writable && directory == nullptr) {
                writable = faccessat(place.directory, place.name, W_OK, 0) == 0;
            }
        } else {
            writable = faccessat(place.directory, place.name, W_OK, 0) == 0;
        }
        if (!writable) {
            // Both reason and error are 0 here, which describe and record take to mean "not
            // writable".
            return 1;
        }
    }
    if (directory != nullptr && self != 0) {
        if (!directory->mayRemove) {
            reason = msg::DirectoryForbids;
            return 1;
        }
        // In a sticky directory write permission is not enough. With mode 1777 and owner 0, user
        // 1000 may remove its own entry but not one owned by 1001.
        if ((directory->status.stx_mode & S_ISVTX) != 0 && self != directory->status.stx_uid &&
            self != status.owner) {
            reason = msg::StickyDirectory;
            return 1;
        }
    }
    return 0;
}

// Returns 0 with location set, or an errno value; ENOENT makes matches let the item pass.
int UnDeletableFilter::locateLong(const std::string& native, ParentDirectory::Location& location) {
    TrustedResolver resolver(parent.user());
    const Place found = resolver.locate(native);
    switch (found.reach) {
        case Reach::Gone:
        case Reach::Untrusted:  // the reachability check reports it
            return ENOENT;
        case Reach::Failed:
            return found.error;
        case Reach::Found:
            break;
    }
    // The parent takes ownership of the descriptor and outlives the local resolver, so it gets a
    // duplicate.
    UniqueFd directory(::fcntl(found.directory, F_DUPFD_CLOEXEC, 0));
    if (!directory.valid()) {
        return errno;
    }
    // Later items with the same directory text reuse this descriptor instead of walking the long
    // path again.
    location = parent.adopt(native, std::move(directory));
    return 0;
}

std::wstring UnDeletableFilter::describe(std::wstring_view path) {
    if (reason == 0) {
        std::wstring line(path);
        if (error != 0) {
            line += L"\n  ";
            line += keptReason(Outcome{Kept::System, error, {}});
        }
        return line;
    }
    return formatMessage(reason, std::wstring(path));
}

void UnDeletableFilter::record(std::wstring_view path, const std::wstring& line) {
    if (reason == 0 && error != 0) {
        blockerSink->unremovable(path, keptReason(Outcome{Kept::System, error, {}}));
        return;
    }
    // For an unwritable item the line is just the path, so the sink gets a full message instead.
    blockerSink->unremovable(
        path, reason == 0 ? formatMessage(msg::NotWritable, std::wstring(path)) : line);
}

}  // namespace uninstall
