// SPDX-License-Identifier: MIT
// Removal of the logged items: Logger::rollback and the two item steps.
#include <locale.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "kernel/keeprules.h"
#include "kernel/logger.h"
#include "kernel/parallelremoval.h"
#include "util/assertions.h"
#include "util/exception.h"
#include "util/file.h"
#include "util/messages.h"
#include "util/unix/basicfilesys.h"
#include "util/unix/filesys.h"
#include "util/unix/messages_md.h"
#include "util/unix/saferesolve.h"
#include "util/unix/xstring_md.h"

namespace uninstall {

namespace {

constexpr const AssertionSite& kUnsupportedRollbackKind = assertion::UnsupportedRollbackKind;

// Set before each reason line, so the line reads as part of the one above.
constexpr wchar_t kReasonIndent[] = L"  ";
constexpr wchar_t kLineEnd[] = L"\r\n";

// The item at `path` removed as `kind`, resolved by `resolver`.
Outcome removeItem(TrustedResolver& resolver, const std::string& nativePath, int kind) {
    const Place place = resolver.locate(nativePath);
    switch (place.reach) {
        case Reach::Gone:
            return {};
        case Reach::Untrusted:
            return Outcome{Kept::Untrusted, 0, {}};
        case Reach::Failed:
            return Outcome{Kept::System, place.error, {}};
        case Reach::Found:
            break;
    }
    if (kind == KindFile) {
        return removeFileAt(place.directory, place.name);
    }
    return removeDirectoryAt(place.directory, place.name, kind == KindRecursiveDirectory);
}

}  // namespace

bool removable(int kind) {
    return kind == KindFile || kind == KindDirectory || kind == KindRecursiveDirectory;
}

std::string itemNativePath(const LogItem& item, const StartDirectory* start) {
    if (start == nullptr) {
        return withoutTrailingSlashes(nativePathFrom(item.path, item.form));
    }
    return withoutTrailingSlashes(nativePathFrom(item.path, start->nativePath, item.form));
}

std::wstring keptReason(const Outcome& outcome) {
    switch (outcome.kept) {
        case Kept::Removed:
            return {};
        case Kept::NotEmpty:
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
        case Kept::System:
            break;
    }
    return systemReason(outcome.error);
}

int deleteFileItem(std::wstring_view path) {
    TrustedResolver resolver(::geteuid());
    return removeItem(resolver, itemNativePath(LogItem(KindFile, path), nullptr), KindFile)
                   .removed()
               ? 1
               : 0;
}

int deleteDirectoryItem(std::wstring_view path, int recursive) {
    TrustedResolver resolver(::geteuid());
    const int kind = recursive ? KindRecursiveDirectory : KindDirectory;
    return removeItem(resolver, itemNativePath(LogItem(kind, path), nullptr), kind).removed() ? 1
                                                                                              : 0;
}

std::optional<std::wstring> Logger::rollback(ProgressSink* sink) {
    if (sink) {
        sink->setTotal(getItemCount(), 0);
    }
    // Kept in the Logger while the loop runs, so that an exception which
    // ends the rollback leaves what failed before it to takeFailureText().
    failureText.reset();
    // One resolver for the whole log: consecutive items of one directory
    // share the walk to it.
    const uid_t trusted = ::geteuid();
    TrustedResolver resolver(trusted, startDirectory);
    // Items attempted leave the list and the index together once the loop
    // ends, however it ends: the index then drops them all at once.
    std::size_t done = 0;
    try {
        // The items whose order nobody can observe go on every core; what
        // that leaves (all of them, on one core) goes one after the other.
        ParallelRemoval parallel(*this, resolver, trusted, sink);
        if (!parallel.run(done)) {
            // Stopped: the items it did not attempt are all that is left.
            return std::exchange(failureText, {});
        }
        removeItems(resolver, sink, done);
    } catch (...) {
        forgetFirstItems(done);
        throw;
    }
    forgetFirstItems(done);
    return std::exchange(failureText, {});
}

void Logger::forgetFirstItems(std::size_t count) noexcept {
    if (count == items.size()) {
        index.clear();
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            index.erase(items.at(i));
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        items.popFront();
    }
}

void Logger::forgetAttempted(const std::vector<bool>& attempted) noexcept {
    for (std::size_t i = 0; i < attempted.size() && i < items.size(); ++i) {
        if (attempted[i]) {
            index.erase(items.at(i));
        }
    }
    items.retain([&attempted](std::size_t i) { return i >= attempted.size() || !attempted[i]; });
}

ItemOutcome Logger::removeOne(TrustedResolver& resolver, const LogItem& item,
                              const std::string& nativePath, bool earlierFailed) {
    // After a failure the log and the uninstaller stay, so that the
    // removal can be run again once its cause is fixed.
    if (keepRules != nullptr && item.kind == KindFile &&
        keepRules->keepForRetry(nativePath, earlierFailed)) {
        keepRules->recordKept(nativePath);
        return ItemOutcome{ItemOutcome::Fate::Spared, KeepCause::Retry,
                           loadMessage(msg::KeptForRetry)};
    }
    // What changed since the installation stays, unless purged.
    if (const std::wstring* reason =
            keepRules != nullptr ? keepRules->changedReason(nativePath) : nullptr) {
        keepRules->recordKept(nativePath);
        return ItemOutcome{ItemOutcome::Fate::Spared, KeepCause::Changed, *reason};
    }
    const Outcome outcome = removeItem(resolver, nativePath, item.kind);
    if (outcome.removed()) {
        return {};
    }
    // A directory that stays only for what the log does not list (a
    // user's files) or for what is kept is kept itself: no failure.
    if (keepRules != nullptr && item.kind == KindDirectory && outcome.kept == Kept::NotEmpty) {
        if (std::optional<std::wstring> spared =
                keepRules->keptDirectoryReason(*this, nativePath)) {
            keepRules->recordKept(nativePath);
            return ItemOutcome{ItemOutcome::Fate::Spared, KeepCause::Holdings, std::move(*spared)};
        }
    }
    // Kept wide: the console shows what its encoding cannot carry as '?',
    // and a name it cannot carry must not end the rollback.
    return ItemOutcome{ItemOutcome::Fate::Stayed, KeepCause::Retry, keptReason(outcome)};
}

void Logger::reportOutcome(ProgressSink* sink, const LogItem& item, const ItemOutcome& outcome) {
    switch (outcome.fate) {
        case ItemOutcome::Fate::Removed:
            return;
        case ItemOutcome::Fate::Spared:
            if (sink) {
                sink->itemSpared(item.path, outcome.cause, outcome.reason);
            }
            return;
        case ItemOutcome::Fate::Stayed:
            break;
    }
    if (sink) {
        sink->itemKept(item.path, outcome.reason);
    }
    std::wstring line = formatMessage(
        item.kind == KindFile ? msg::CannotDeleteFile : msg::CannotDeleteDirectory, item.path);
    line += kReasonIndent;
    line += outcome.reason;
    line += kLineEnd;
    if (failureText) {
        failureText->append(line);
    } else {
        failureText = std::move(line);
    }
}

void Logger::removeItems(TrustedResolver& resolver, ProgressSink* sink, std::size_t& done) {
    for (; done < items.size(); ++done) {
        // Asked between items, so an item is never left half removed.
        if (sink && sink->stopRequested()) {
            break;
        }
        const LogItem item = items.at(done);
        if (sink) {
            sink->beginStep(1, 1, item.path);
        }
        if (!removable(item.kind)) {
            throw AssertionFailedError(kUnsupportedRollbackKind);
        }
        const std::string nativePath = itemNativePath(item, startDirectory);
        reportOutcome(sink, item, removeOne(resolver, item, nativePath, failureText.has_value()));
        if (sink) {
            sink->endStep(1, 0);
        }
    }
}

}  // namespace uninstall
