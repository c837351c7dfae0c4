// SPDX-License-Identifier: MIT
#include "kernel/checks/statusprefetch.h"

#include <algorithm>
#include <system_error>

namespace uninstall {

namespace {

// Items go in runs, each queried relative to the directory its previous
// item opened: a directory's worth or so for a large log, and for a short
// one enough runs that both threads get some.
std::size_t runLength(std::size_t items) {
    return std::clamp<std::size_t>(items / 16, 16, 1024);
}

}  // namespace

void ItemStatuses::restart() {
    entries.clear();
    cursor = 0;
}

void ItemStatuses::record(std::wstring_view path, const struct statx* status) {
    Status& entry = entries.emplace_back(Status{path.data(), 0, 0, 0});
    if (status != nullptr) {
        entry.mode = status->stx_mode;
        entry.owner = status->stx_uid;
        entry.attributes = status->stx_attributes;
    }
}

const ItemStatuses::Status* ItemStatuses::next(std::wstring_view path) {
    if (cursor < entries.size() && entries[cursor].path == path.data()) {
        return &entries[cursor++];
    }
    return nullptr;
}

void ItemStatuses::release() {
    std::vector<Status>().swap(entries);
    cursor = 0;
}

void StatusPrefetch::Status::fill(struct statx& info) const {
    info.stx_mode = static_cast<std::uint16_t>(mode);
    info.stx_uid = owner;
    info.stx_attributes = attributes;
    info.stx_dev_major = deviceMajor;
    info.stx_dev_minor = deviceMinor;
    info.stx_ino = inode;
}

void StatusPrefetch::start(std::span<const std::wstring_view> paths,
                           std::span<const NameForm> forms, bool scripts) {
    finish();
    this->paths = paths;
    this->forms = forms;
    // Left unwritten here: each thread writes the entries of the runs it
    // takes, so that the memory is first touched on both cores at once and
    // not on this one before the queries start.
    if (statuses == nullptr || statusCount != paths.size()) {
        statuses = makeBulkArray<Status>(paths.size());
        statusCount = paths.size();
    }
    cursor = 0;
    scriptsRead = scripts;
    step = &StatusPrefetch::queryStatus;
    nextRun.store(0, std::memory_order_relaxed);
    worker = std::thread([this] { work(); });
}

void StatusPrefetch::finish() {
    if (worker.joinable()) {
        work();
        worker.join();
    }
}

std::size_t StatusPrefetch::executables() const {
    return static_cast<std::size_t>(std::count_if(statuses.get(), statuses.get() + statusCount,
                                                  [](const Status& s) { return s.executable(); }));
}

void StatusPrefetch::readScripts() {
    scriptsRead = true;
    step = &StatusPrefetch::queryScript;
    nextRun.store(0, std::memory_order_relaxed);
    try {
        worker = std::thread([this] { work(); });
    } catch (const std::system_error&) {
        // This thread reads them all.
    }
    work();
    if (worker.joinable()) {
        worker.join();
    }
}

const StatusPrefetch::Status* StatusPrefetch::next(std::wstring_view path) {
    if (cursor >= paths.size() || paths[cursor].data() != path.data()) {
        return nullptr;
    }
    const Status& status = statuses[cursor++];
    return status.entry == EntryType::NeedsFullTest ? nullptr : &status;
}

const std::string& StatusPrefetch::Worker::nativeOf(const StatusPrefetch& prefetch, std::size_t i) {
    nativePathInto(prefetch.paths[i],
                   i < prefetch.forms.size() ? prefetch.forms[i] : NameForm::Locale, normal,
                   native);
    return native;
}

void StatusPrefetch::work() noexcept {
    Worker worker;
    const std::size_t run = runLength(paths.size());
    for (;;) {
        // Relaxed is enough: a run belongs to whoever claimed it, and the
        // results are read only after the join (see the class comment).
        const std::size_t first = nextRun.fetch_add(run, std::memory_order_relaxed);
        if (first >= paths.size()) {
            return;
        }
        for (std::size_t i = first; i < std::min(first + run, paths.size()); ++i) {
            (this->*step)(i, worker);
        }
    }
}

void StatusPrefetch::queryStatus(std::size_t i, Worker& worker) noexcept {
    Status& status = statuses[i];
    status = Status{};
    // A relative path depends on the current directory, which only the
    // pass may ask for.
    if (paths[i].empty() || paths[i][0] != L'/') {
        return;
    }
    try {
        const std::string& native = worker.nativeOf(*this, i);
        struct statx info;
        status.entry = lookUp(native, worker.parent, info);
        if (status.entry == EntryType::NeedsFullTest) {
            return;
        }
        status.mode = info.stx_mode;
        status.owner = info.stx_uid;
        status.attributes = info.stx_attributes;
        status.deviceMajor = info.stx_dev_major;
        status.deviceMinor = info.stx_dev_minor;
        status.inode = info.stx_ino;
        if (scriptsRead && status.executable()) {
            status.script = isScript(worker.parent.locate(native));
        }
    } catch (...) {
        status = Status{};
    }
}

void StatusPrefetch::queryScript(std::size_t i, Worker& worker) noexcept {
    Status& status = statuses[i];
    if (!status.executable()) {
        return;
    }
    try {
        status.script = isScript(worker.parent.locate(worker.nativeOf(*this, i)));
    } catch (...) {
        status = Status{};
    }
}

}  // namespace uninstall
