// SPDX-License-Identifier: MIT
// The reachability check: every item reached through trusted ground, no
// recursive item on another mount, and room for the removal's descriptors.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "kernel/installcheck.h"
#include "kernel/rollback.h"
#include "util/unix/basicfilesys.h"
#include "util/unix/handles.h"
#include "util/unix/saferesolve.h"

namespace uninstall {

namespace {

// Why `item` cannot be removed safely, or nothing when it can (as far as the
// way to it and a recursive item's mount go).
std::optional<Outcome> unsafeItem(TrustedResolver& resolver, const LogItem& item,
                                  const StartDirectory* start) {
    const std::string nativePath = itemNativePath(item, start);
    const Place place = resolver.locate(nativePath);
    switch (place.reach) {
        case Reach::Untrusted:
            return Outcome{Kept::Untrusted, 0, {}};
        case Reach::Failed:
            return Outcome{Kept::System, place.error, {}};
        case Reach::Gone:
            return std::nullopt;
        case Reach::Found:
            break;
    }
    if (item.kind != KindRecursiveDirectory) {
        return std::nullopt;
    }
    const UniqueFd top(
        ::openat(place.directory, place.name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!top.valid()) {
        // Gone, or no directory (a link, a file): removed as what it is.
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) {
            return std::nullopt;
        }
        return Outcome{Kept::System, errno, {}};
    }
    if (Outcome kept = keptByMount(placeAmongMounts(place.directory, top.get())); !kept.removed()) {
        return kept;
    }
    return std::nullopt;
}

// Descriptors that removing an item opens besides the walk to it, which
// the check's own walk shares: a recursive item's top directory, the
// directory entered below it, a copy for its listing (or the parent
// re-opened on the way back), and one for reading the mount table or the
// first entry left in a directory that stays.
constexpr int kRemovalDescriptors = 4;

// Holds `count` descriptors open, or as many as the process may still open.
std::vector<UniqueFd> reserveDescriptors(int count) {
    std::vector<UniqueFd> held;
    for (int i = 0; i < count; ++i) {
        UniqueFd fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!fd.valid()) {
            break;  // the table is full: the walk finds no room either
        }
        held.push_back(std::move(fd));
    }
    return held;
}

}  // namespace

int LogChecker::checkReachable(const StartDirectory* start) {
    for (;;) {
        blockerSink->beginPass();
        TrustedResolver resolver(::geteuid(), start);
        const std::vector<UniqueFd> reserve = reserveDescriptors(kRemovalDescriptors);
        std::wstring text;
        for (const LogItem& item : logger.getItems()) {
            if (!namesFileSystemEntry(item.kind)) {
                continue;
            }
            if (const std::optional<Outcome> unsafe = unsafeItem(resolver, item, start)) {
                const std::wstring reason = keptReason(*unsafe);
                blockerSink->unremovable(item.path, reason);
                text += item.path;
                text += L"\n  ";
                text += reason;
                text += L'\n';
            }
        }
        if (text.empty()) {
            return 1;
        }
        if (ui->reportUnDeletable(text, *productName) == Cancel) {
            return 0;
        }
    }
}

}  // namespace uninstall
