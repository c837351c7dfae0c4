// SPDX-License-Identifier: MIT
#include "kernel/installcheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "util/assertions.h"
#include "util/exception.h"
#include "util/file.h"
#include "util/unix/basicfilesys.h"
#include "util/unix/filesys.h"
#include "util/unix/saferesolve.h"

namespace uninstall {

namespace {

constexpr const AssertionSite& kNotifierWithoutUI = assertion::NotifierWithoutUI;
constexpr const AssertionSite& kNotifierWithoutProduct = assertion::NotifierWithoutProduct;
constexpr const AssertionSite& kJoinedLength = assertion::JoinedLength;
constexpr const AssertionSite& kCheckerWithoutProduct = assertion::CheckerWithoutProduct;
constexpr const AssertionSite& kCheckerWithoutUI = assertion::CheckerWithoutUI;

// Whether the item at `file` is itself a symbolic link. The filters' tests
// (stat, access) follow links and would judge the target, which the removal
// leaves alone: a logged link to the system's interpreter would otherwise
// block whenever that interpreter runs anywhere.
bool isSymbolicLink(const File& file) {
    const std::string path = withoutTrailingSlashes(file.getNativePath());
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// What one lstat() of the item tells both filters, when it can stand in for
// the separate link test and the status query that follows links: for a
// path without a trailing '/' that is no link, the two report the same
// entry, and where the entry cannot be looked up neither can find it.
enum class Entry { Missing, Link, Other, NeedsFullTest };

bool endsInSlash(const std::string& path) {
    return path.size() > 1 && path.back() == '/';
}

Entry lookUp(const File& file, ParentDirectory& parent, struct stat& info) {
    const std::string& path = file.getNativePath();
    if (endsInSlash(path)) {
        // "x/" asks whether x is a directory, which the link test does not.
        return Entry::NeedsFullTest;
    }
    const ParentDirectory::Place place = parent.locate(path);
    if (fstatat(place.directory, place.name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return Entry::Missing;
    }
    return S_ISLNK(info.st_mode) ? Entry::Link : Entry::Other;
}

// access(W_OK) on the item, through the open parent where there is one.
bool isWritable(File& file, ParentDirectory& parent) {
    const std::string& path = file.getNativePath();
    if (endsInSlash(path)) {
        return file.isWritable() != 0;
    }
    const ParentDirectory::Place place = parent.locate(path);
    return faccessat(place.directory, place.name, W_OK, 0) == 0;
}

// File::isExecutable's rule applied to a mode already at hand.
bool executableMode(mode_t mode) {
    constexpr mode_t kRegularBit = 0x8000;
    constexpr mode_t kExecuteBits = 0111;
    return (mode & kRegularBit) != 0 && (mode & kExecuteBits) != 0;
}

}  // namespace

ParentDirectory::Place ParentDirectory::locate(const std::string& nativePath) {
    const std::size_t slash = nativePath.rfind('/');
    if (slash == std::string::npos || slash + 1 == nativePath.size()) {
        return Place{AT_FDCWD, nativePath.c_str()};
    }
    const std::string_view directory(nativePath.data(), slash == 0 ? 1 : slash);
    if (directory != path) {
        path.assign(directory);
        // Resolved the way the full path's lookup resolves it: links on the
        // way are followed, search permission is needed.
        descriptor = UniqueFd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    if (!descriptor.valid()) {
        return Place{AT_FDCWD, nativePath.c_str()};
    }
    return Place{descriptor.get(), nativePath.c_str() + slash + 1};
}

void ParentDirectory::forget() {
    path.clear();
    descriptor.close();
}

RunningFilter::RunningFilter(std::string procRoot) : procRoot(std::move(procRoot)) {}

void RunningFilter::beginPass() {
    table = ProcessTable::snapshot(procRoot);
    haveTable = true;
    parent.forget();
}

int RunningFilter::matches(std::wstring_view path) {
    File file(path);
    struct stat info;
    const Entry entry = lookUp(file, parent, info);
    switch (entry) {
        case Entry::Missing:
        case Entry::Link:
            return 0;
        case Entry::Other:
            if (!executableMode(info.st_mode)) {
                return 0;
            }
            break;
        case Entry::NeedsFullTest:
            if (isSymbolicLink(file) || !file.isExecutable()) {
                return 0;
            }
            break;
    }
    if (!haveTable) {
        beginPass();
    }
    // An entry that lstat() found to be no link has the status stat()
    // would give: the table is asked with it instead of a second query.
    const bool known = entry == Entry::Other;
    const int running = known ? table.countRunning(info) : table.countRunning(file.getPath());
    if (running <= 0) {
        return 0;
    }
    // The uninstaller's own executable, logged among the product's files,
    // runs in this process and in any other run of this product; such a run
    // stops at the log's lock, which this one holds, and goes away on its
    // own. Counting it would let two runs started together block each other.
    if (known ? table.isOwn(info) : table.isOwn(file.getPath())) {
        return 0;
    }
    return 1;
}

int UnDeletableFilter::matches(std::wstring_view path) {
    File file(path);
    // A writable entry is never reported, whether or not it is a link: one
    // system call settles the common case.
    if (isWritable(file, parent)) {
        return 0;
    }
    struct stat info;
    switch (lookUp(file, parent, info)) {
        case Entry::Missing:
        case Entry::Link:
            return 0;
        case Entry::Other:
            return 1;
        case Entry::NeedsFullTest:
            break;
    }
    if (isSymbolicLink(file)) {
        return 0;
    }
    return file.exists() && !file.isWritable() ? 1 : 0;
}

UINotifier::UINotifier(UI* ui, const std::wstring* productName) : ui(ui), productName(productName) {
    check(ui != nullptr, kNotifierWithoutUI);
    check(productName != nullptr, kNotifierWithoutProduct);
}

int RunningNotifier::notify(const std::wstring& text) {
    return ui->reportRunning(text, *productName);
}

int UnDeletableNotifier::notify(const std::wstring& text) {
    return ui->reportUnDeletable(text, *productName);
}

std::vector<std::wstring> collectMatches(Filter& filter, const std::vector<std::wstring>& paths) {
    std::vector<std::wstring> found;
    for (const std::wstring& path : paths) {
        if (filter.matches(path) != 0) {
            found.push_back(path);
        }
    }
    return found;
}

namespace {

std::vector<std::wstring> collectMatches(Filter& filter,
                                         const std::vector<std::wstring_view>& paths) {
    std::vector<std::wstring> found;
    for (std::wstring_view path : paths) {
        if (filter.matches(path) != 0) {
            found.emplace_back(path);
        }
    }
    return found;
}

}  // namespace

std::wstring joinLines(const std::vector<std::wstring>& list) {
    std::size_t total = 0;
    for (const std::wstring& path : list) {
        total += path.size() + 1;
    }
    std::wstring text;
    text.reserve(total);
    for (const std::wstring& path : list) {
        text += path;
        text += L'\n';
    }
    check(text.size() == total, kJoinedLength);
    return text;
}

InstallChecker::InstallChecker(std::vector<std::wstring> paths, const std::wstring* productName,
                               UI* ui)
    : ownedPaths(std::move(paths)), productName(productName), ui(ui) {
    check(productName != nullptr, kCheckerWithoutProduct);
    check(ui != nullptr, kCheckerWithoutUI);
    this->paths.reserve(ownedPaths.size());
    for (const std::wstring& path : ownedPaths) {
        this->paths.emplace_back(path);
    }
}

InstallChecker::InstallChecker(const std::wstring* productName, UI* ui,
                               std::vector<std::wstring_view> paths)
    : paths(std::move(paths)), productName(productName), ui(ui) {
    check(productName != nullptr, kCheckerWithoutProduct);
    check(ui != nullptr, kCheckerWithoutUI);
}

std::vector<std::wstring> InstallChecker::getPaths() const {
    std::vector<std::wstring> copy;
    copy.reserve(paths.size());
    for (std::wstring_view path : paths) {
        copy.emplace_back(path);
    }
    return copy;
}

std::vector<std::wstring_view> LogChecker::fileAndDirectoryItems(const Logger& logger) {
    const std::span<const LogItem> items = logger.getItems();
    std::vector<std::wstring_view> paths;
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (it->kind == KindFile || it->kind == KindDirectory) {
            paths.push_back(it->path);
        }
    }
    return paths;
}

int InstallChecker::checkRunning() {
    RunningFilter filter;
    RunningNotifier notifier(ui, productName);
    return runCheck(filter, notifier);
}

int InstallChecker::checkUnDeletable() {
    UnDeletableFilter filter;
    UnDeletableNotifier notifier(ui, productName);
    return runCheck(filter, notifier);
}

namespace {

// Why `item` cannot be removed safely, or nothing when it can (as far as the
// way to it and a recursive item's mount go).
std::optional<Outcome> unsafeItem(TrustedResolver& resolver, const LogItem& item,
                                  const std::wstring* startPath) {
    const std::string nativePath = itemNativePath(item.path, startPath);
    const Place place = resolver.locate(nativePath);
    if (place.reach == Reach::Untrusted) {
        return Outcome{Kept::Untrusted, 0, {}};
    }
    if (place.reach != Reach::Found || item.kind != KindRecursiveDirectory) {
        return std::nullopt;
    }
    const UniqueFd top(
        ::openat(place.directory, place.name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!top.valid()) {
        return std::nullopt;
    }
    switch (placeAmongMounts(place.directory, top.get())) {
        case MountPlace::Other:
            return Outcome{Kept::MountPoint, 0, {}};
        case MountPlace::Unknown:
            return Outcome{Kept::Unplaceable, 0, {}};
        case MountPlace::Same:
            break;
    }
    return std::nullopt;
}

}  // namespace

int LogChecker::checkReachable(const StartDirectory* start) {
    const std::optional<std::wstring> startPath = startPathOf(start);
    const std::wstring* const base = startPath ? &*startPath : nullptr;
    for (;;) {
        TrustedResolver resolver(::geteuid(), start);
        std::wstring text;
        for (const LogItem& item : logger.getItems()) {
            if (item.kind != KindFile && item.kind != KindDirectory &&
                item.kind != KindRecursiveDirectory) {
                continue;
            }
            if (const std::optional<Outcome> unsafe = unsafeItem(resolver, item, base)) {
                text += item.path;
                text += L"\n  ";
                text += keptReason(*unsafe);
                text += L'\n';
            }
        }
        if (text.empty()) {
            return 1;
        }
        if (reportUi->reportUnDeletable(text, *reportedName) == Cancel) {
            return 0;
        }
    }
}

int InstallChecker::runCheck(Filter& filter, UINotifier& notifier) {
    for (;;) {
        filter.beginPass();
        const std::vector<std::wstring> found = collectMatches(filter, paths);
        if (found.empty()) {
            return 1;
        }
        if (notifier.notify(joinLines(found)) == Cancel) {
            return 0;
        }
        // Any other answer means "try again": the user may have closed the
        // programs or fixed the permissions, so every path is examined anew.
    }
}

}  // namespace uninstall
