// SPDX-License-Identifier: MIT
// The running check's filter: which logged files another process uses,
// read from the process table (processtable.h). Main thread only (it starts
// a helper thread of its own for the status queries; see statusprefetch.h).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/checks/filter.h"
#include "kernel/checks/itemlookup.h"
#include "util/unix/processtable.h"

namespace uninstall {

class ItemStatuses;
class StatusPrefetch;

// Files that another process uses: executes (directly or through the dynamic
// loader), maps, runs as code an interpreter's command line names (see
// ProcessTable::findUser), or holds open where that counts (an interpreter's
// open files; a file with an execute bit that starts with "#!"). A path that
// does not exist, is not a regular file, or is itself a symbolic link is
// never reported; neither is the uninstaller's own use of its files. An
// unreadable process table counts as no process running.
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
    // Learns this program's own executable, once.
    void noteOwnExecutable();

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
    // The item in hand: its path made normal, its native path and the
    // kernel's name of it, kept from item to item for their memory.
    std::wstring normal;
    std::string native;
    std::string kernelPath;
    FileUser user{};
    // This program's own executable, which any other run of this product
    // runs too: such a run stops at the log's lock and goes away, so it
    // never counts (otherwise two runs started together block each other).
    bool ownKnown = false;
    dev_t ownDevice = 0;
    ino_t ownInode = 0;
    std::string ownPath;
};

}  // namespace uninstall
