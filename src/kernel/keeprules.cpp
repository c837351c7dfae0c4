// SPDX-License-Identifier: MIT
#include "kernel/keeprules.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <compare>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <span>

#include "kernel/logger.h"
#include "kernel/rollback.h"
#include "util/exception.h"
#include "util/messages.h"
#include "util/unix/filesys.h"
#include "util/unix/messages_md.h"

namespace uninstall {

namespace {

constexpr char kSelfExecutable[] = "/proc/self/exe";

// The directory at `nativePath` (never through a final link), open for
// reading its entries; closed on destruction.
class OpenDirectory {
  public:
    explicit OpenDirectory(const std::string& nativePath) : stream(::opendir(nativePath.c_str())) {
        // opendir follows a final link; the removal never does, and a link
        // logged as a directory is unlinked, not emptied.
        struct stat entry;
        if (stream != nullptr &&
            (::lstat(nativePath.c_str(), &entry) != 0 || !S_ISDIR(entry.st_mode))) {
            ::closedir(stream);
            stream = nullptr;
        }
    }
    ~OpenDirectory() {
        if (stream != nullptr) {
            ::closedir(stream);
        }
    }
    OpenDirectory(const OpenDirectory&) = delete;
    OpenDirectory& operator=(const OpenDirectory&) = delete;

    bool valid() const { return stream != nullptr; }
    // The entries' names but "." and "..", sorted by bytes, so that the one
    // a notice names does not depend on the file system's order.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        while (const dirent* entry = ::readdir(stream)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") {
                out.emplace_back(name);
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }

  private:
    DIR* stream;
};

// What the entries of a directory that stayed say about it.
struct Holdings {
    bool loggedStays = false;  // an entry the log lists and that is not kept
    std::string firstUnlisted;
    std::string firstKept;
};

// What becomes of an entry of a directory that stayed.
enum class Fate {
    Kept,      // kept on purpose
    Goes,      // the removal takes it away before it reaches the directory
    Stays,     // the log lists it, and it stays for a cause of its own
    Unlisted,  // the log does not list it
};

template <typename Classify>
Holdings examine(const std::string& nativePath, const std::vector<std::string>& names,
                 Classify classify) {
    Holdings holdings;
    const std::string prefix = nativePath == "/" ? nativePath : nativePath + "/";
    for (const std::string& name : names) {
        switch (classify(prefix + name)) {
            case Fate::Kept:
                if (holdings.firstKept.empty()) {
                    holdings.firstKept = name;
                }
                break;
            case Fate::Stays:
                holdings.loggedStays = true;
                break;
            case Fate::Unlisted:
                if (holdings.firstUnlisted.empty()) {
                    holdings.firstUnlisted = name;
                }
                break;
            case Fate::Goes:
                break;
        }
    }
    return holdings;
}

// The reason line for a kept directory, or nothing when it is none.
std::optional<std::wstring> reasonFor(const Holdings& holdings) {
    if (holdings.loggedStays) {
        return std::nullopt;
    }
    if (!holdings.firstUnlisted.empty()) {
        return formatMessage(msg::HoldsUnlisted, shownFileName(holdings.firstUnlisted));
    }
    if (!holdings.firstKept.empty()) {
        return formatMessage(msg::HoldsKept, shownFileName(holdings.firstKept));
    }
    return std::nullopt;
}

// The native path of `item`, or nothing when its name cannot be written
// (the checks report such an item; it is not looked at here).
std::optional<std::string> nativeOf(const LogItem& item, const StartDirectory* start) {
    try {
        return itemNativePath(item, start);
    } catch (const Exception&) {
        return std::nullopt;
    }
}

// The last component of a logged path as the removal reads it.
std::wstring finalName(std::wstring_view logged) {
    std::wstring path = canonicalizePath(logged);
    while (path.size() > 1 && path.back() == L'/') {
        path.pop_back();
    }
    const std::size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The last component of `path`, or empty when there is none.
std::string lastComponent(const std::optional<std::string>& path) {
    if (!path) {
        return {};
    }
    const std::size_t slash = path->rfind('/');
    return slash == std::string::npos ? *path : path->substr(slash + 1);
}

// What the symbolic link `link` holds, or nothing.
std::optional<std::string> linkTarget(const char* link) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link, target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof target) {
        return std::nullopt;
    }
    return std::string(target, static_cast<std::size_t>(length));
}

// Whether a logged path names the same place wherever the log lies.
bool isAbsolute(std::wstring_view logged) {
    const std::size_t first = logged.find_first_not_of(L" \t");
    return first != std::wstring_view::npos && (logged[first] == L'/' || logged[first] == L'~');
}

}  // namespace

// The native paths of a log's items, kept as 64-bit hashes with the
// position of the last item of each: a log of a million items costs 16 bytes
// an item here, not a copy of every path. Two paths that share a hash would
// make an unlisted entry look logged, at odds of one in 2^64 per pair.
class LoggedPaths {
  public:
    LoggedPaths(const Logger& logger, const StartDirectory* start) {
        const std::span<const LogItem> items = logger.getItems();
        entries.reserve(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (const std::optional<std::string> native = nativeOf(items[i], start)) {
                entries.push_back({hashOf(*native), i});
            }
        }
        std::sort(entries.begin(), entries.end());
    }

    // The position of the last item logged as `nativePath`, if any.
    std::optional<std::size_t> lastPosition(std::string_view nativePath) const {
        const std::uint64_t hash = hashOf(nativePath);
        auto end = std::upper_bound(entries.begin(), entries.end(),
                                    Entry{hash, std::numeric_limits<std::size_t>::max()});
        if (end == entries.begin() || std::prev(end)->hash != hash) {
            return std::nullopt;
        }
        return std::prev(end)->position;
    }

  private:
    struct Entry {
        std::uint64_t hash;
        std::size_t position;
        auto operator<=>(const Entry&) const = default;
    };
    static std::uint64_t hashOf(std::string_view path) {
        return std::hash<std::string_view>{}(path);
    }
    std::vector<Entry> entries;
};

OwnFiles OwnFiles::find(int logDescriptor) {
    OwnFiles own;
    struct stat st;
    if (::fstat(logDescriptor, &st) == 0) {
        own.log = {true, st.st_dev, st.st_ino, st.st_nlink,
                   lastComponent(pathOfDescriptor(logDescriptor))};
    }
    if (::stat(kSelfExecutable, &st) == 0) {
        own.executable = {true, st.st_dev, st.st_ino, st.st_nlink,
                          lastComponent(linkTarget(kSelfExecutable))};
    }
    return own;
}

void OwnFiles::addRecord(int directory, const std::string& name) {
    struct stat st;
    if (::fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
        record.known = true;
        record.device = st.st_dev;
        record.inode = st.st_ino;
        record.links = st.st_nlink;
        record.name = name;
    }
}

bool OwnFiles::namedLike(std::string_view name) const {
    // A name that could not be read matches every entry.
    const auto like = [name](const Identity& identity) {
        return identity.known && (identity.name.empty() || identity.name == name);
    };
    return like(log) || like(executable) || like(record);
}

bool OwnFiles::hardLinked() const {
    return (log.known && log.links != 1) || (executable.known && executable.links != 1) ||
           (record.known && record.links != 1);
}

bool OwnFiles::isTargetOf(int dirFd, const char* name) const {
    struct stat st;
    if (::fstatat(dirFd, name, &st, 0) != 0) {
        return false;
    }
    const auto same = [&st](const Identity& identity) {
        return identity.known && st.st_dev == identity.device && st.st_ino == identity.inode;
    };
    return same(log) || same(executable) || same(record);
}

bool OwnFiles::matches(const Identity& identity, const std::string& nativePath) {
    if (!identity.known) {
        return false;
    }
    struct stat st;
    if (::lstat(nativePath.c_str(), &st) == 0 && st.st_dev == identity.device &&
        st.st_ino == identity.inode) {
        return true;
    }
    return S_ISLNK(st.st_mode) && ::stat(nativePath.c_str(), &st) == 0 &&
           st.st_dev == identity.device && st.st_ino == identity.inode;
}

bool OwnFiles::isLog(const std::string& nativePath) const {
    return matches(log, nativePath);
}

bool OwnFiles::isExecutable(const std::string& nativePath) const {
    return matches(executable, nativePath);
}

bool OwnFiles::isOwn(const std::string& nativePath) const {
    return isLog(nativePath) || isExecutable(nativePath) || matches(record, nativePath);
}

std::optional<OtherInstallation> findOtherInstallation(const Logger& logger, const OwnFiles& own,
                                                       std::wstring_view logName,
                                                       std::wstring_view executableName) {
    // The log's own entry names the other installation best; the
    // uninstaller's stands in where the log does not list itself.
    std::optional<OtherInstallation> byLog;
    std::optional<OtherInstallation> byExecutable;
    for (const LogItem& item : logger.getItems()) {
        if (item.kind != KindFile) {
            continue;
        }
        // An absolute path's last component is one of its own components:
        // a path whose text holds neither name cannot end in one. Most items
        // of a large product are passed over here without a copy.
        if (!item.path.empty() && item.path[0] == L'/' &&
            item.path.find(logName) == std::wstring_view::npos &&
            item.path.find(executableName) == std::wstring_view::npos) {
            continue;
        }
        const std::wstring name = finalName(item.path);
        const bool logNamed = name == logName;
        if (!logNamed && name != executableName) {
            continue;
        }
        // A relative item is taken against the current directory, the
        // executable's: where the log was read.
        const std::optional<std::string> native = nativeOf(item, nullptr);
        if (native && own.isOwn(*native)) {
            return std::nullopt;
        }
        std::optional<OtherInstallation>& other = logNamed ? byLog : byExecutable;
        if (!other && isAbsolute(item.path)) {
            const std::wstring path = canonicalizePath(item.path);
            const std::size_t slash = path.rfind(L'/');
            other = OtherInstallation{slash == 0 ? L"/" : path.substr(0, slash),
                                      std::wstring(item.path)};
        }
    }
    return byLog ? byLog : byExecutable;
}

std::optional<std::wstring> KeepRules::keptDirectoryReason(const Logger& logger,
                                                           const std::string& nativePath) {
    const std::lock_guard<std::mutex> hold(lock);
    if (!logged) {
        logged = std::make_shared<const LoggedPaths>(logger, start);
    }
    OpenDirectory directory(nativePath);
    if (!directory.valid()) {
        return std::nullopt;
    }
    // Every entry is there now: one the log lists and that is not kept
    // failed, or comes later in the log.
    const Holdings holdings =
        examine(nativePath, directory.names(), [this](const std::string& child) {
            if (kept.contains(child)) {
                return Fate::Kept;
            }
            return logged->lastPosition(child) ? Fate::Stays : Fate::Unlisted;
        });
    return reasonFor(holdings);
}

std::vector<KeptPrediction> predictKept(const Logger& logger, const StartDirectory* start,
                                        const std::unordered_set<std::string>& keptFiles) {
    const std::span<const LogItem> items = logger.getItems();
    std::vector<KeptPrediction> predictions;
    if (std::none_of(items.begin(), items.end(),
                     [](const LogItem& item) { return item.kind == KindDirectory; })) {
        return predictions;
    }
    // An entry logged after its directory is no entry the removal takes
    // away first.
    const LoggedPaths logged(logger, start);
    std::unordered_set<std::string> kept = keptFiles;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].kind != KindDirectory) {
            continue;
        }
        const std::optional<std::string> native = nativeOf(items[i], start);
        if (!native) {
            continue;
        }
        OpenDirectory directory(*native);
        if (!directory.valid()) {
            continue;
        }
        const Holdings holdings =
            examine(*native, directory.names(), [&](const std::string& child) {
                if (kept.contains(child)) {
                    return Fate::Kept;
                }
                const std::optional<std::size_t> position = logged.lastPosition(child);
                if (!position) {
                    return Fate::Unlisted;
                }
                return *position < i ? Fate::Goes : Fate::Stays;
            });
        if (const std::optional<std::wstring> reason = reasonFor(holdings)) {
            kept.insert(*native);
            predictions.push_back({std::wstring(items[i].path), *reason});
        }
    }
    return predictions;
}

}  // namespace uninstall
