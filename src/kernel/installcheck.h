// SPDX-License-Identifier: MIT
// The pre-removal checks: nothing the uninstaller is about to remove may be
// running in another process, and every logged file and directory must be
// writable. Otherwise the removal would stop half-way.
//
// A check pairs a Filter, which decides per path whether the item blocks the
// removal, with a UINotifier, which shows the blocking paths through one
// report operation of the UI and returns the user's answer. The check is
// repeated, over all paths again, until nothing blocks (result 1) or the
// answer is Cancel (result 0). The console always answers Cancel.
//
// Ownership: the checker owns its list of paths, except a LogChecker, which
// borrows the Logger's items (the Logger must outlive it and stay unchanged
// while it runs); the product name and the UI are borrowed and must outlive
// it. Filters and notifiers are small objects
// a check creates for one run. Main thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kernel/logger.h"
#include "util/file.h"
#include "util/ui.h"
#include "util/unix/exec.h"

namespace uninstall {

// The directory of the entry last looked up, held open. A log lists a
// directory's entries together, and a query relative to an open directory
// walks one name where the full path walks every component again. A filter
// forgets it at the start of each pass, so every pass sees the tree as it
// is then.
class ParentDirectory {
  public:
    struct Place {
        int directory;     // a descriptor, or AT_FDCWD
        const char* name;  // relative to `directory`
    };
    // Where to query `nativePath` (absolute, normalised, no trailing '/'):
    // its parent's descriptor and its last name, or AT_FDCWD and the path
    // itself when the parent cannot be opened, so that the query fails or
    // succeeds exactly as it would have on the full path. The name points
    // into `nativePath`.
    Place locate(const std::string& nativePath);
    void forget();

  private:
    std::string path;  // of the directory held, or that could not be opened
    UniqueFd descriptor;
};

// Decides for one path whether the item is to be reported.
class Filter {
  public:
    virtual ~Filter() = default;
    // Called by runCheck before each pass over the paths; a filter that needs
    // a view of the system refreshes it here, so every pass sees the present.
    virtual void beginPass() {}
    // Nonzero when the item at `path` blocks the removal. Raises what the
    // File construction raises for an unconvertible path.
    virtual int matches(std::wstring_view path) = 0;
};

// Executables that another process is running. A path that does not exist,
// is not a regular file with an execute bit, or is itself a symbolic link is
// never reported. The uninstaller's own executable is reported only when some
// other process runs it too. An unreadable process table counts as no
// process running.
class RunningFilter : public Filter {
  public:
    // `procRoot` is the process table to read; tests point it elsewhere.
    explicit RunningFilter(std::string procRoot = kProcRoot);
    // Takes a fresh snapshot of the process table.
    void beginPass() override;
    // Uses the snapshot of the current pass (taken now if there is none).
    int matches(std::wstring_view path) override;

  private:
    std::string procRoot;
    bool haveTable = false;
    ProcessTable table;
    ParentDirectory parent;
};

// Items the uninstaller has no write access to: the path exists and
// access(W_OK) fails on the item itself (the containing directory does not
// matter). A symbolic link is never reported: access() would judge its
// target, which the removal does not touch.
class UnDeletableFilter : public Filter {
  public:
    void beginPass() override { parent.forget(); }
    int matches(std::wstring_view path) override;

  private:
    ParentDirectory parent;
};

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

// The paths of `paths` that `filter` matches, in order.
std::vector<std::wstring> collectMatches(Filter& filter, const std::vector<std::wstring>& paths);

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
    int checkUnDeletable();

    // Applies `filter` to all paths; while anything matches, reports the list
    // through `notifier` and repeats on any answer but Cancel. 1 when nothing
    // matches, 0 on Cancel. Exceptions of the filter or the UI pass through.
    int runCheck(Filter& filter, UINotifier& notifier);

    // A copy of the paths, in order.
    std::vector<std::wstring> getPaths() const;

  protected:
    // Examines the text `paths` views, which the caller keeps alive
    // and unchanged: a log of a million items is not copied for its checks.
    InstallChecker(const std::wstring* productName, UI* ui, std::vector<std::wstring_view> paths);

  private:
    std::vector<std::wstring> ownedPaths;
    // Into ownedPaths, or into the caller's strings.
    std::vector<std::wstring_view> paths;
    const std::wstring* productName;
    UI* ui;
};

// The checker over an install log: the paths of its file and directory items,
// last logged first (recursive directories and other kinds are not examined),
// and its product name (absent is the Logger's assertion).
class LogChecker : public InstallChecker {
  public:
    LogChecker(const Logger& logger, UI* ui) : LogChecker(&logger.getProductName(), logger, ui) {}

    // Every item (recursive directories included) must be reachable through
    // trusted ground (see saferesolve.h), and no recursive item may be a
    // mount point or a directory nobody can place among the mounts. Reports
    // those that are not through reportUnDeletable, each path followed by a
    // line with its reason, and repeats like runCheck: 1 when nothing is
    // found, 0 on Cancel. Relative items are taken against `start` when
    // given, else against the current directory.
    int checkReachable(const StartDirectory* start = nullptr);

  private:
    // Takes the product name before the paths, so a missing name is the
    // first thing noticed.
    LogChecker(const std::wstring* productName, const Logger& logger, UI* ui)
        : InstallChecker(productName, ui, fileAndDirectoryItems(logger)),
          logger(logger),
          reportedName(productName),
          reportUi(ui) {}

    // The paths of the file and directory items, last logged first.
    static std::vector<std::wstring_view> fileAndDirectoryItems(const Logger& logger);

    const Logger& logger;
    const std::wstring* reportedName;
    UI* reportUi;
};

}  // namespace uninstall
