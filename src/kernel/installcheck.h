// SPDX-License-Identifier: MIT
// The pre-removal checks: nothing the uninstaller is about to remove may be
// in use by another process, and nothing in the log may be something the
// removal would certainly fail on (an unwritable, immutable or append-only
// item, a locked or read-only directory, a kind this system cannot remove, a
// name that no encoding can carry, a name that could mean two files, a
// missing hook library). Otherwise the removal would stop half-way. Each
// reported line names the item and why.
//
// A check pairs a Filter, which decides per path whether the item blocks the
// removal, with a UINotifier, which shows the blocking paths through one
// report operation of the UI and returns the user's answer. The check is
// repeated, over all paths again, until nothing blocks (result 1) or the
// answer is Cancel (result 0). The console always answers Cancel.
//
// Ownership: the checker owns its list of paths, except a LogChecker, which
// borrows the Logger's items (the Logger must outlive it and stay unchanged
// while it runs, but for the name forms the checker itself records there);
// the product name and the UI are borrowed and must outlive it. Filters and
// notifiers are small objects a check creates for one run. Main thread only.
//
// Where each check lives (src/kernel/checks/): the filters of the running
// check (running) and of the removability check (removable), how both look
// an item up (itemlookup), the statuses they share and prefetch
// (statusprefetch), the choice of name forms (nameforms) and the
// reachability check (reachable). This file holds the loop and the checker.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/checks/filter.h"
#include "kernel/checks/statusprefetch.h"
#include "kernel/logger.h"
#include "util/file.h"
#include "util/ui.h"

namespace uninstall {

// Shows a list of blocking paths and returns the user's Answer.
class UINotifier {
  public:
    // Both must be non-null: AssertionFailedError ("src/util/installcheck",
    // 177 for the UI, 178 for the product name). Both are borrowed.
    UINotifier(UI* ui, const std::wstring* productName);
    virtual ~UINotifier() = default;
    // `text` is every path on a line of its own (joinLines).
    virtual int notify(const std::wstring& text) = 0;

  protected:
    UI* ui;
    const std::wstring* productName;
};

// ui->reportRunning(text, product name).
class RunningNotifier : public UINotifier {
  public:
    using UINotifier::UINotifier;
    int notify(const std::wstring& text) override;
};

// ui->reportUnDeletable(text, product name).
class UnDeletableNotifier : public UINotifier {
  public:
    using UINotifier::UINotifier;
    int notify(const std::wstring& text) override;
};

// The report lines (describe()) of the paths of `paths` that `filter`
// matches, in order, each also handed to the filter's record(); `forms` says
// which bytes name each path (the locale's where it says nothing).
std::vector<std::wstring> collectMatches(Filter& filter, std::span<const std::wstring_view> paths,
                                         std::span<const NameForm> forms = {});

// Every path followed by a line feed, in order. AssertionFailedError
// ("src/util/installcheck", code 211) if the length comes out wrong.
std::wstring joinLines(const std::vector<std::wstring>& list);

class InstallChecker {
  public:
    // `paths` in the order to examine and list them. `productName` and `ui`
    // are borrowed and must be non-null: AssertionFailedError
    // ("src/util/installcheck", codes 226 product name, 227 UI).
    InstallChecker(std::vector<std::wstring> paths, const std::wstring* productName, UI* ui);
    virtual ~InstallChecker() = default;
    // The list points into its own storage.
    InstallChecker(const InstallChecker&) = delete;
    InstallChecker& operator=(const InstallChecker&) = delete;

    // 1 when no logged executable runs in another process, 0 when the user
    // cancelled the report.
    int checkRunning();
    // 1 when every existing item is writable, 0 when the user cancelled.
    // Right after checkRunning, its first pass uses the statuses that
    // check's last pass read.
    int checkUnDeletable();

    // Applies `filter` to all paths; while anything matches, reports the list
    // through `notifier` and repeats on any answer but Cancel. 1 when nothing
    // matches, 0 on Cancel. Exceptions of the filter or the UI pass through.
    int runCheck(Filter& filter, UINotifier& notifier);

    // Every check also hands what it finds to `sink` (borrowed, must outlive
    // the checks; null for none), each pass starting with beginPass().
    void setBlockerSink(BlockerSink* sink) { blockerSink = sink ? sink : BlockerSink::none(); }

  protected:
    // Examines the text `paths` views, which the caller keeps alive
    // and unchanged: a log of a million items is not copied for its checks.
    InstallChecker(const std::wstring* productName, UI* ui, std::vector<std::wstring_view> paths);

    // Directories below which every file is checked for use (borrowed like
    // `paths`); none unless a derived class sets them.
    std::vector<std::wstring_view> trees;
    // Which bytes name each of `paths` and `trees` on disk, in their order;
    // empty while every one is named in the locale's encoding.
    std::vector<NameForm> forms;
    std::vector<NameForm> treeForms;
    BlockerSink* blockerSink = BlockerSink::none();

  private:
    std::vector<std::wstring> ownedPaths;
    // Into ownedPaths, or into the caller's strings.
    std::vector<std::wstring_view> paths;
    // From the running check's last pass to the removability check's first.
    ItemStatuses statuses;
    const std::wstring* productName;
    UI* ui;
};

// Which bytes name `path` on disk, where the locale's encoding and UTF-8
// give different ones: the form that exists, the locale's when neither does
// or the two are the same, and nothing when both may exist. A relative path
// is taken against the current directory. For single names outside the
// item list (the hook library); the items get theirs from checkNameForms.
std::optional<NameForm> chooseNameForm(std::wstring_view path);

// The checker over an install log: the paths of its file and directory items,
// last logged first (recursive directories and other kinds are not examined),
// and its product name (absent is the Logger's assertion).
class LogChecker : public InstallChecker {
  public:
    LogChecker(Logger& logger, UI* ui) : LogChecker(&logger.getProductName(), logger, ui) {}

    // Chooses which bytes name each item on disk (recursive directories
    // included), for the later checks and for the removal, which follows
    // the choice stored in the Logger. The log holds text written from
    // UTF-8 names; where the locale writes a name differently, the item is
    // whichever of the two names exists, the UTF-8 one also where the locale
    // cannot write the name at all. Where both exist, no one can tell which
    // was installed: each such path goes to reportUnDeletable with its
    // reason, and this repeats like runCheck: 1 when none is ambiguous, 0
    // on Cancel. Costs nothing where the two forms are always the same
    // bytes (UTF-8 locales), one more status query per item only where
    // they differ. Relative items are taken against `start` when given,
    // else against the current directory.
    int checkNameForms(const StartDirectory* start = nullptr);

    // Every item (recursive directories included) must be reachable through
    // trusted ground (see saferesolve.h), and no recursive item may be a
    // mount point or a directory nobody can place among the mounts. A way
    // that cannot be walked (no search permission, an I/O error, too many
    // links, a name too long, no descriptor left) blocks too, with the
    // system's reason; only a way that does not exist lets the item pass as
    // already gone. The walk holds, besides the directories it opens, the
    // descriptors the removal of an item needs beyond the same walk, so a
    // limit on open descriptors that the removal would run into stops the
    // run here, before anything is removed. Reports
    // those that are not through reportUnDeletable, each path followed by a
    // line with its reason, and repeats like runCheck: 1 when nothing is
    // found, 0 on Cancel. Relative items are taken against `start` when
    // given, else against the current directory.
    int checkReachable(const StartDirectory* start = nullptr);

    // 1 when every logged item is of a kind this system removes, every path
    // (recursive directories included) converts to a file name in the
    // locale's encoding or in UTF-8, and a hook
    // library named by a path exists; otherwise the list goes to
    // reportUnDeletable, each line saying why, and 0 on Cancel.
    int checkLogItems();

    // 1 when at least one logged item exists (or the log lists none). When
    // none does, the log does not describe this installation (a moved
    // product, a log written in a staging tree): message 843, and 0.
    int checkSomethingInstalled();

  private:
    // Takes the product name before the paths, so a missing name is the
    // first thing noticed.
    LogChecker(const std::wstring* productName, Logger& logger, UI* ui)
        : InstallChecker(productName, ui, fileAndDirectoryItems(logger)),
          logger(logger),
          productName(productName),
          ui(ui) {
        trees = recursiveItems(logger);
    }

    Logger& logger;
    const std::wstring* productName;
    UI* ui;

    // Whether items of `kind` are files or directories, the kinds this
    // system removes; the others name things that only another system has.
    static bool namesFileSystemEntry(int kind);

    // The paths of the file and directory items, last logged first.
    static std::vector<std::wstring_view> fileAndDirectoryItems(const Logger& logger);
    // The paths of the recursive directory items, last logged first.
    static std::vector<std::wstring_view> recursiveItems(const Logger& logger);
};

}  // namespace uninstall
