// SPDX-License-Identifier: MIT
// What a removal keeps on purpose instead of failing on it, and how a log
// that describes another installation is told apart.
//
// Kept items are no failure: a `directory` item that stays only because it
// holds entries the log does not list (a user's files) or entries that are
// kept themselves; and, once an earlier item has failed, the log and the
// uninstaller, so that the removal can be run again when the cause is fixed.
// The dry run predicts the first kind with predictKept, so that its status
// still predicts the real run's.
//
// Identity goes by device and inode, never by spelling: a product reached
// through a symbolic link is the same product. OwnFiles is read-only once
// found; KeepRules may be used by several removal threads at once.
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace uninstall {

class LoggedPaths;
class Logger;
struct LogItem;
struct StartDirectory;

// The files a retry needs: the log that was read, its content record and
// the running uninstaller.
class OwnFiles {
  public:
    // The log open at `logDescriptor`, and the executable /proc/self/exe
    // names. One that cannot be examined is never matched.
    static OwnFiles find(int logDescriptor);

    // Adds the regular file `name` in the directory open as `directory` (a
    // final link not followed): the log's content record. Nothing there,
    // nothing added.
    void addRecord(int directory, const std::string& name);

    // Whether `nativePath` names one of them: the entry itself (a final
    // link not followed), or what a final link leads to.
    bool isOwn(const std::string& nativePath) const;
    bool isLog(const std::string& nativePath) const;
    bool isExecutable(const std::string& nativePath) const;

    // What an entry must be to be one of them, for a caller that decides
    // without a status query of every entry. An entry that is neither a
    // link nor named like one of them (namedLike) is none of them, unless
    // they have names besides their own (hardLinked).
    bool namedLike(std::string_view name) const;
    bool hardLinked() const;
    // Whether the entry `name` of the directory open at `dirFd`, followed
    // if it is a link, is one of them.
    bool isTargetOf(int dirFd, const char* name) const;

  private:
    struct Identity {
        bool known = false;
        dev_t device = 0;
        ino_t inode = 0;
        nlink_t links = 0;
        std::string name;  // the last component of its name, when it could be read
    };
    static bool matches(const Identity& identity, const std::string& nativePath);
    Identity log;
    Identity executable;
    Identity record;
};

// A log with absolute paths that lists a file named like the log
// (`logName`) or like the uninstaller (`executableName`), none of them this
// installation's own: it was written for
// the installation in `directory` (where the first such item lies), and
// this is a copy of it. `loggedPath` is that item as logged. Relative
// items never count: such a log moves with its product.
struct OtherInstallation {
    std::wstring directory;
    std::wstring loggedPath;
};
std::optional<OtherInstallation> findOtherInstallation(const Logger& logger, const OwnFiles& own,
                                                       std::wstring_view logName,
                                                       std::wstring_view executableName);

// The rollback's side of the rules, for one removal.
class KeepRules {
  public:
    KeepRules(OwnFiles own, const StartDirectory* start) : own(std::move(own)), start(start) {}

    // Whether the file item at `nativePath` is kept for a retry: true for
    // the log and the uninstaller once an earlier item failed.
    bool keepForRetry(const std::string& nativePath, bool earlierFailed) const {
        return earlierFailed && own.isOwn(nativePath);
    }

    // The directory item at `nativePath` stayed, not empty. The reason it
    // is kept (message 941 naming the first entry the log does not list, or
    // 942 naming the first kept one), or nothing when an entry that the log
    // lists and that is not kept is still there: then the directory stays
    // because of that entry's failure, and it is a failure too. Reads the
    // directory once; the logged paths are gathered from `logger` once, at
    // the first call (a log without such a directory never pays for them).
    std::optional<std::wstring> keptDirectoryReason(const Logger& logger,
                                                    const std::string& nativePath);

    // The items found to differ from the content record before the removal
    // (native path, reason line): each is kept, and with it the directories
    // that then hold it. A purge gives none.
    void setChanged(std::unordered_map<std::string, std::wstring> items) {
        changed = std::move(items);
    }

    // The reason the item at `nativePath` is kept as changed, or null.
    const std::wstring* changedReason(const std::string& nativePath) const {
        const auto found = changed.find(nativePath);
        return found == changed.end() ? nullptr : &found->second;
    }

    // An item kept (by any rule): a directory holding it is kept as well.
    void recordKept(const std::string& nativePath) {
        const std::lock_guard<std::mutex> hold(lock);
        kept.insert(nativePath);
    }

    const OwnFiles& ownFiles() const { return own; }

  private:
    // Guards `logged` and `kept`.
    std::mutex lock;
    OwnFiles own;
    const StartDirectory* start;
    std::shared_ptr<const LoggedPaths> logged;
    std::unordered_set<std::string> kept;
    std::unordered_map<std::string, std::wstring> changed;
};

// An item the removal will keep, with the reason line.
struct KeptPrediction {
    std::wstring path;  // as logged
    std::wstring reason;
};

// The `directory` items that a removal starting now would keep, in log
// order: each existing one that holds an entry the log does not list, or an
// entry predicted kept. Items named in `keptFiles` (native paths) count as
// kept from the start. Relative items are taken against `start` (may be
// null: the current directory).
std::vector<KeptPrediction> predictKept(const Logger& logger, const StartDirectory* start,
                                        const std::unordered_set<std::string>& keptFiles = {});

}  // namespace uninstall
