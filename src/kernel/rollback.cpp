// SPDX-License-Identifier: MIT
#include "kernel/rollback.h"

#include <unistd.h>

#include "kernel/logformat.h"
#include "util/messages.h"
#include "util/unix/filesys.h"
#include "util/unix/messages_md.h"

namespace uninstall {

// The way is walked once, and the place it yields decides everything: only Reach::Found goes on to
// a removal, the other results return before anything is touched.
Outcome removeItem(TrustedResolver& resolver, const std::string& nativePath, int kind) {
    const Place place = resolver.locate(nativePath);
    switch (place.reach) {
        case Reach::Gone:
            // The default outcome counts as removed, so an item already gone gives no reason line.
            return {};
        case Reach::Untrusted:
            return Outcome{Kept::Untrusted, 0, {}};
        case Reach::Failed:
            // The walk's error number travels in the outcome, so that keptReason can word it
            // later.
            return Outcome{Kept::System, place.error, {}};
        case Reach::Found:
            break;
    }
    if (kind == KindFile) {
        return removeFileAt(place.directory, place.name);
    }
    // Every kind but KindFile ends here, unknown ones included, so a caller must first sift out
    // what removable() refuses.
    return removeDirectoryAt(place.directory, place.name, kind == KindRecursiveDirectory);
}

bool removable(int kind) {
    return kind == KindFile || kind == KindDirectory || kind == KindRecursiveDirectory;
}

std::string itemNativePath(const LogItem& item, const StartDirectory* start) {
    std::string path = start == nullptr ? nativePathFrom(item.path, item.form)
                                        : nativePathFrom(item.path, start->nativePath, item.form);
    dropTrailingSlashes(path);
    return path;
}

std::wstring keptReason(const Outcome& outcome) {
    switch (outcome.kept) {
        case Kept::Removed:
            return {};
        case Kept::NotEmpty:
            // Without a name to show, the error number has to explain why the directory stayed.
            if (!outcome.firstEntry.empty()) {
                return formatMessage(msg::FirstRemainingEntry, shownFileName(outcome.firstEntry));
            }
            return systemReason(outcome.error);
        case Kept::MountPoint:
            return loadMessage(msg::MountPointKept);
        case Kept::Unplaceable:
            return loadMessage(msg::MountUnknownKept);
        case Kept::Untrusted:
            return loadMessage(msg::UntrustedWay);
        // Leaves the switch for the shared return below, which words the stored error number.
        case Kept::System:
            break;
    }
    return systemReason(outcome.error);
}

int deleteFileItem(std::wstring_view path) {
    // The resolver lives for this call only and trusts the effective user, not the real one.
    TrustedResolver resolver(::geteuid());
    return removeItem(resolver, itemNativePath(LogItem(KindFile, path), nullptr), KindFile)
                   .removed()
               ? 1
               : 0;
}

int deleteDirectoryItem(std::wstring_view path, int recursive) {
    TrustedResolver resolver(::geteuid());
    // Any nonzero value asks for the recursive removal, so 2 or -1 acts like 1.
    const int kind = recursive ? KindRecursiveDirectory : KindDirectory;
    return removeItem(resolver, itemNativePath(LogItem(kind, path), nullptr), kind).removed() ? 1
                                                                                              : 0;
}

}  // namespace uninstall
