// SPDX-License-Identifier: MIT
// Removal of the logged items: Logger::rollback and the two item steps.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "kernel/logger.h"
#include "util/exception.h"
#include "util/file.h"
#include "util/messages.h"
#include "util/unix/basicfilesys.h"
#include "util/unix/filesys.h"
#include "util/unix/xstring_md.h"

namespace uninstall {

namespace {

constexpr AssertionSite kUnsupportedRollbackKind{"src/kernel/logger", 550};

// How a logged path stands on disk, seen without following a final symbolic
// link.
enum class PathState {
    Gone,     // nothing there, or a component on the way is no directory
    Link,     // the path itself is a symbolic link
    Present,  // anything else that is there
    Unknown,  // the query failed for another reason (no search permission,
              // I/O error, loop, name too long): it may well be there
};

PathState examine(const std::string& nativePath) {
    struct stat status;
    if (::lstat(nativePath.c_str(), &status) == 0) {
        return S_ISLNK(status.st_mode) ? PathState::Link : PathState::Present;
    }
    return errno == ENOENT || errno == ENOTDIR ? PathState::Gone : PathState::Unknown;
}

// 1 when the entry at `nativePath` is gone afterwards, 0 when it stays.
// `removeEntry` removes an entry that is neither absent nor a link and
// returns 0 on success. A symbolic link is unlinked whatever it points to:
// the product logged the link, not what it leads to.
template <class Remove>
int deleteEntry(const std::string& nativePath, Remove removeEntry) {
    switch (examine(nativePath)) {
        case PathState::Gone:
            return 1;
        case PathState::Unknown:
            return 0;
        case PathState::Link:
            return ::unlink(nativePath.c_str()) == 0 ? 1 : 0;
        case PathState::Present:
            break;
    }
    return removeEntry() == 1 ? 0 : 1;
}

}  // namespace

int deleteFileItem(std::wstring_view path) {
    File file(path);
    const std::string& original = file.getNativePath();
    const std::string nativePath = withoutTrailingSlashes(original);
    // Nearly every logged file is still there and removable: unlink() alone
    // then does the work of the status query and the removal below, and
    // treats a link and a file exactly as they would (a link goes as a link,
    // a file goes). Any failure, "no such entry" included, takes the full
    // path, which decides between gone, failed and an empty directory.
    if (::unlink(nativePath.c_str()) == 0) {
        return 1;
    }
    return deleteEntry(nativePath, [&]() {
        if (nativePath.size() == original.size()) {
            return file.remove();
        }
        return std::remove(nativePath.c_str()) == 0 ? 0 : 1;
    });
}

int deleteDirectoryItem(std::wstring_view path, int recursive) {
    Directory directory(path);
    const std::string& original = directory.getNativePath();
    const std::string nativePath = withoutTrailingSlashes(original);
    return deleteEntry(nativePath, [&]() {
        return nativePath.size() == original.size() ? directory.remove(recursive)
                                                    : removeDirectoryTree(nativePath, recursive);
    });
}

std::optional<std::wstring> Logger::rollback(ProgressSink* sink) {
    if (sink) {
        sink->setTotal(getItemCount(), 0);
    }
    // Kept in the Logger while the loop runs, so that an exception which
    // ends the rollback leaves what failed before it to takeFailureText().
    failureText.reset();
    while (!items.empty()) {
        // Asked between items, so an item is never left half removed.
        if (sink && sink->stopRequested()) {
            break;
        }
        const LogItem item = items.front();
        if (sink) {
            sink->beginStep(1, 1, item.path);
        }
        int removed = 0;
        int message = 0;
        switch (item.kind) {
            case KindFile:
                removed = deleteFileItem(item.path);
                message = msg::CannotDeleteFile;
                break;
            case KindDirectory:
                removed = deleteDirectoryItem(item.path, 0);
                message = msg::CannotDeleteDirectory;
                break;
            case KindRecursiveDirectory:
                removed = deleteDirectoryItem(item.path, 1);
                message = msg::CannotDeleteDirectory;
                break;
            default:
                throw AssertionFailedError(kUnsupportedRollbackKind);
        }
        if (!removed) {
            // Kept wide: the console shows what its encoding cannot carry as
            // '?', and a name it cannot carry must not end the rollback.
            std::wstring line = formatMessage(message, item.path);
            if (failureText) {
                failureText->append(line);
            } else {
                failureText = std::move(line);
            }
        }
        index.erase(item);
        items.popFront();
        if (sink) {
            sink->endStep(1, 0);
        }
    }
    return std::exchange(failureText, {});
}

}  // namespace uninstall
