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
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <span>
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

    // What the removal of an entry depends on in the directory last located,
    // read once per directory. Null when it could not be opened.
    struct Facts {
        struct statx status;  // type, mode, owner, attributes
        bool readOnly;        // its file system is mounted read-only
        bool mayRemove;       // write and search permission for this process
    };
    const Facts* facts();
    // The name the kernel gives the directory last located (links resolved),
    // or empty when it is not open.
    const std::string& kernelPath();

    // The effective user the facts are judged for: the one when this object
    // was made (a system call per item would cost more than the check).
    uid_t user() const { return self; }

    // Holds `directory` (reached some other way: a path too long to open
    // by name) as the directory of `nativePath`, which it then locates.
    Place adopt(const std::string& nativePath, UniqueFd directory);

  private:
    std::string path;  // of the directory held, or that could not be opened
    UniqueFd descriptor;
    uid_t self = ::geteuid();
    bool factsKnown = false;
    Facts known{};
    bool kernelPathKnown = false;
    std::string resolved;
    bool haveMount = false;  // lastMount holds the last directory's mount
    std::uint64_t lastMount = 0;
    bool lastMountReadOnly = false;
};

// Receives what blocks the removal as data, beside the lines the UI shows,
// for a caller that hands it on (the run's machine-readable report). Texts
// are in the message language; the views last for the call only. This
// base keeps nothing: it is the sink of a caller that wants none.
class BlockerSink {
  public:
    virtual ~BlockerSink() = default;
    // A pass over the items begins: what earlier passes found is out of date.
    virtual void beginPass() {}
    // A file that process `pid` (command name `command`) uses; `line` is the
    // check's line for it.
    virtual void inUse(std::wstring_view /*path*/, int /*pid*/, std::wstring_view /*command*/,
                       std::wstring_view /*line*/) {}
    // An item the removal would fail on, and why.
    virtual void unremovable(std::wstring_view /*path*/, std::wstring_view /*reason*/) {}
    // A finding about the log as a whole (none of its items exists).
    virtual void wholeLog(std::wstring_view /*text*/) {}

    // The sink that keeps nothing, where no other is set.
    static BlockerSink* none();
};

// What one status query of each item said, kept from the last pass of the
// running check for the first pass of the removability check: the two run
// back to back over the same paths, and one query per item answers both.
// Entries are told apart by the address of the path's text, which the
// checker's list keeps stable; a path without an entry is queried anew.
class ItemStatuses {
  public:
    struct Status {
        const wchar_t* path;
        std::uint32_t mode;  // type and permissions; 0: no such entry
        std::uint32_t owner;
        std::uint64_t attributes;  // stx_attributes
    };
    void reserve(std::size_t items) { entries.reserve(items); }
    // Drops what was recorded and starts a new recording.
    void restart();
    // `status` is null when the entry does not exist.
    void record(std::wstring_view path, const struct statx* status);
    // The entry recorded for `path`, the one after the last entry returned,
    // or null when it was not recorded there.
    const Status* next(std::wstring_view path);
    // Frees the memory: nothing recorded is of use any longer.
    void release();

  private:
    std::vector<Status> entries;
    std::size_t cursor = 0;
};

// Decides for one path whether the item is to be reported.
class Filter {
  public:
    virtual ~Filter() = default;
    // Called by runCheck before each pass over the paths; a filter that needs
    // a view of the system refreshes it here, so every pass sees the present.
    virtual void beginPass() {}
    // Nonzero when the item at `path`, named on disk by the bytes `form`
    // says, blocks the removal. Raises what the File construction raises
    // for an unconvertible path.
    virtual int matches(std::wstring_view path, NameForm form) = 0;
    // The item named in the locale's encoding.
    int matches(std::wstring_view path) { return matches(path, NameForm::Locale); }
    // The report line for the path `matches` found last: the path itself,
    // or the path and why it blocks.
    virtual std::wstring describe(std::wstring_view path) { return std::wstring(path); }
    // Report lines for what the filter finds besides the paths, after them.
    // With a sink, each goes there too.
    virtual void addFindings(std::vector<std::wstring>& /*found*/) {}
    // Hands the path `matches` found last, with the line describe() gave,
    // to the sink: by default as an unremovable item.
    virtual void record(std::wstring_view path, const std::wstring& line);

    // Where found items also go as data (borrowed; null for none).
    void setBlockerSink(BlockerSink* sink) { blockerSink = sink ? sink : BlockerSink::none(); }

  protected:
    BlockerSink* blockerSink = BlockerSink::none();
};

// Files that another process uses: executes (directly or through the dynamic
// loader), maps, runs as code an interpreter's command line names (see
// ProcessTable::findUser), or holds open where that counts (an interpreter's
// open files; a file with an execute bit that starts with "#!"). A path that
// does not exist, is not a regular file, or is itself a symbolic link is
// never reported; neither is the uninstaller's own use of its files. An
// unreadable process table counts as no process running.
class StatusPrefetch;

class RunningFilter : public Filter {
  public:
    // `procRoot` is the process table to read; tests point it elsewhere.
    explicit RunningFilter(std::string procRoot = kProcRoot);
    ~RunningFilter() override;

    // The paths each pass will be asked about, in order (borrowed). From
    // `from` paths on, their status queries are made before each pass, by a
    // second thread while the process table is read and then by both: the
    // two are most of the check's time.
    static constexpr std::size_t kPrefetchFrom = 256;
    void prefetchStatuses(std::span<const std::wstring_view> paths, std::span<const NameForm> forms,
                          std::size_t from = kPrefetchFrom);
    // Takes a fresh snapshot of the process table.
    void beginPass() override;
    // Uses the snapshot of the current pass (taken now if there is none).
    using Filter::matches;
    int matches(std::wstring_view path, NameForm form) override;
    // "path (run by process 12, name)", or mapped or held open.
    std::wstring describe(std::wstring_view path) override;

    // Directories whose every file counts (recursive items). A file below
    // one that a process executes, maps or names as its script is found by
    // the name the kernel gives it, without walking the tree: one reached
    // through a symbolic link is found, one through a bind mount of the
    // tree elsewhere is not.
    // `forms` says which bytes name each (all the locale's when empty).
    void setTrees(std::vector<std::wstring_view> directories, std::vector<NameForm> forms = {}) {
        trees = std::move(directories);
        treeForms = std::move(forms);
    }
    // Records each item's status of every pass in `statuses` (borrowed).
    void recordStatuses(ItemStatuses* statuses) { recorded = statuses; }
    // A line per file in use below the trees, in tree order, then name order.
    void addFindings(std::vector<std::wstring>& found) override;
    // As in use, with the process found.
    void record(std::wstring_view path, const std::wstring& line) override;

  private:
    std::vector<std::wstring_view> trees;
    std::vector<NameForm> treeForms;
    ItemStatuses* recorded = nullptr;
    std::span<const std::wstring_view> prefetchPaths;
    std::span<const NameForm> prefetchForms;
    std::size_t prefetchFrom = kPrefetchFrom;
    std::unique_ptr<StatusPrefetch> prefetch;
    std::string procRoot;
    bool haveTable = false;
    ProcessTable table;
    ParentDirectory parent;
    FileUser user{};
    // This program's own executable, which any other run of this product
    // runs too: such a run stops at the log's lock and goes away, so it
    // never counts (otherwise two runs started together block each other).
    bool ownKnown = false;
    dev_t ownDevice = 0;
    ino_t ownInode = 0;
    std::string ownPath;
};

// Items the removal would certainly fail on, with why: the item is
// immutable or append-only; its directory is, or lies on a read-only file
// system, or (for an unprivileged run) does not grant write and search
// permission, or is sticky and neither it nor the item belongs to the user;
// or the item itself is not writable (access(W_OK), decided from its status
// where mode and owner settle it). An item that cannot be looked up for any
// reason but that it does not exist (no search permission on the way, an
// I/O error, a name too long) is found too, with the system's reason: the
// check never takes what it cannot see for absent. A path too long for the
// system to take whole is looked up one component at a time, as the
// removal walks it. A symbolic link is judged only by its
// directory: the removal never touches its target. At most one status query
// per item, none where the running check's pass has just made it and found
// the item; what a directory says is read once per directory.
class UnDeletableFilter : public Filter {
  public:
    void beginPass() override;
    using Filter::matches;
    int matches(std::wstring_view path, NameForm form) override;
    std::wstring describe(std::wstring_view path) override;
    // With the reason named also where the line gives the path alone.
    void record(std::wstring_view path, const std::wstring& line) override;
    // The first pass takes the items' statuses from `statuses` (borrowed),
    // recorded by the check just before; later passes query them anew.
    void useStatuses(ItemStatuses* statuses) { recorded = statuses; }

  private:
    // Where `native` lies when the whole path is too long to name: the
    // place `parent` then holds, or an error (a nonzero errno; ENOENT when
    // it is not there).
    int locateLong(const std::string& native, ParentDirectory::Place& place);

    ParentDirectory parent;
    ItemStatuses* recorded = nullptr;
    bool firstPass = true;
    int reason = 0;  // a message id, or 0 for "not writable"
    int error = 0;   // with reason 0: the errno of a lookup that failed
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
    // Right after checkRunning, its first pass uses the statuses that
    // check's last pass read.
    int checkUnDeletable();

    // Applies `filter` to all paths; while anything matches, reports the list
    // through `notifier` and repeats on any answer but Cancel. 1 when nothing
    // matches, 0 on Cancel. Exceptions of the filter or the UI pass through.
    int runCheck(Filter& filter, UINotifier& notifier);

    // A copy of the paths, in order.
    std::vector<std::wstring> getPaths() const;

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

    // The paths of the file and directory items, last logged first.
    static std::vector<std::wstring_view> fileAndDirectoryItems(const Logger& logger);
    // The paths of the recursive directory items, last logged first.
    static std::vector<std::wstring_view> recursiveItems(const Logger& logger);
};

}  // namespace uninstall
