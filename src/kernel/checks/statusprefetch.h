// SPDX-License-Identifier: MIT
// What the checks learn about the items before they need it: the status
// queries of a pass made ahead of it by two threads (StatusPrefetch), and
// the statuses the running check's last pass read, kept for the first pass
// of the removability check (ItemStatuses). Each answer is what the pass
// would have found itself at that moment; an item without one is queried
// by the pass in its turn.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "kernel/checks/itemlookup.h"
#include "util/file.h"
#include "util/unix/bulkmemory.h"

namespace uninstall {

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

// Status queries of a pass's items, made before the pass by two threads at
// once: a second thread starts on them while the pass reads the process
// table, and the pass joins in once it has read it. An item neither queried
// (a relative or unconvertible path, "x/", or memory ran out) is queried by
// the pass in its turn, so that errors arise where they always did.
//
// Threads: start() and readScripts() hand out runs of items to the second
// thread and this one; each item is written by the one thread that claimed
// it. The claims need no ordering of their own (relaxed): the results are
// read only after finish() or readScripts() has joined the second thread,
// and the join makes everything it wrote visible.
class StatusPrefetch {
  public:
    struct Status {
        EntryType entry = EntryType::NeedsFullTest;
        bool script = false;  // an executable that starts with "#!"
        std::uint32_t mode = 0;
        std::uint32_t owner = 0;
        std::uint64_t attributes = 0;
        std::uint32_t deviceMajor = 0;
        std::uint32_t deviceMinor = 0;
        std::uint64_t inode = 0;

        bool executable() const { return entry == EntryType::Other && isExecutableFile(mode); }
        // Writes what was queried into `info`, as the pass's own query would.
        void fill(struct statx& info) const;
    };

    StatusPrefetch() = default;
    ~StatusPrefetch() { finish(); }
    StatusPrefetch(const StatusPrefetch&) = delete;
    StatusPrefetch& operator=(const StatusPrefetch&) = delete;

    // Starts the second thread on the status queries of `paths` (borrowed
    // until the next start()), named as `forms` says; with `scripts`, each
    // executable's first bytes are read too. Throws what starting a thread
    // throws.
    void start(std::span<const std::wstring_view> paths, std::span<const NameForm> forms,
               bool scripts);

    // Makes the queries the second thread has not taken yet, then waits for
    // it.
    void finish();

    // After finish(): how many items are executables.
    std::size_t executables() const;

    // After finish(): reads the first bytes of every executable, on both
    // threads (on this one alone when no thread can be started).
    void readScripts();
    bool haveScripts() const { return scriptsRead; }

    // The answer for `path` when it is the next item and was queried.
    const Status* next(std::wstring_view path);

  private:
    // What one thread keeps from item to item: the directory it works in,
    // and the memory of the item's normal and native paths.
    struct Worker {
        ParentDirectory parent;
        std::wstring normal;
        std::string native;
        // The native path of item `i`.
        const std::string& nativeOf(const StatusPrefetch& prefetch, std::size_t i);
    };
    using Step = void (StatusPrefetch::*)(std::size_t, Worker&);

    void work() noexcept;
    void queryStatus(std::size_t i, Worker& worker) noexcept;
    void queryScript(std::size_t i, Worker& worker) noexcept;

    std::span<const std::wstring_view> paths;
    std::span<const NameForm> forms;
    // One for each of `paths`, written by the thread that queries it.
    BulkArray<Status> statuses;
    std::size_t statusCount = 0;
    std::size_t cursor = 0;
    bool scriptsRead = false;
    Step step = &StatusPrefetch::queryStatus;
    std::atomic<std::size_t> nextRun{0};
    std::thread worker;
};

}  // namespace uninstall
