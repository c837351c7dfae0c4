// SPDX-License-Identifier: MIT
#include "kernel/checks/running.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <exception>
#include <optional>
#include <utility>

#include "kernel/checks/statusprefetch.h"
#include "util/messages.h"
#include "util/unix/filesys.h"
#include "util/unix/handles.h"
#include "util/unix/messages_md.h"
#include "util/unix/xstring_md.h"

namespace uninstall {

namespace {

// What finding a script held open costs in system calls: the test of one
// executable's first bytes (open, read, close), and reading one process's
// descriptors (open, two directory reads, close, and a link read for each of
// a few descriptors).
constexpr std::size_t kCallsPerScriptTest = 3;
constexpr std::size_t kCallsPerProcessDescriptors = 8;

}  // namespace

RunningFilter::RunningFilter(std::string procRoot) : procRoot(std::move(procRoot)) {}

RunningFilter::~RunningFilter() = default;

void RunningFilter::prefetchStatuses(std::span<const std::wstring_view> paths,
                                     std::span<const NameForm> forms, std::size_t from) {
    prefetchPaths = paths;
    prefetchForms = forms;
    prefetchFrom = from;
}

void RunningFilter::beginPass() {
    // A script an interpreter holds open without naming it is found by
    // reading the first bytes of every executable or every process's
    // descriptors, whichever takes fewer calls. When the first bytes of
    // every item would, they are read with the status queries.
    const auto scriptsCheaper = [](std::size_t executables, std::size_t processes) {
        return executables * kCallsPerScriptTest <= processes * kCallsPerProcessDescriptors;
    };
    if (prefetchPaths.size() >= prefetchFrom) {
        try {
            if (!prefetch) {
                prefetch = std::make_unique<StatusPrefetch>();
            }
            prefetch->start(prefetchPaths, prefetchForms,
                            scriptsCheaper(prefetchPaths.size(), countProcesses(procRoot)));
        } catch (const std::exception&) {
            // No thread or no memory for one: the pass queries every item.
            prefetch.reset();
        }
    }
    table = ProcessTable::snapshot(procRoot);
    if (prefetch) {
        prefetch->finish();
        if (!prefetch->haveScripts()) {
            const std::size_t executables = prefetch->executables();
            if (!scriptsCheaper(executables, table.processCount())) {
                table.readDescriptors();
            } else if (executables > 0) {
                prefetch->readScripts();
            }
        }
    }
    haveTable = true;
    parent.forget();
    if (recorded != nullptr) {
        recorded->restart();
    }
    noteOwnExecutable();
}

void RunningFilter::noteOwnExecutable() {
    if (ownKnown) {
        return;
    }
    // Our own executable is where we run from: asking about it cannot hang
    // on an unreachable mount.
    struct stat own;
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (::stat("/proc/self/exe", &own) == 0 && n > 0 &&
        static_cast<std::size_t>(n) < sizeof buffer) {
        ownKnown = true;
        ownDevice = own.st_dev;
        ownInode = own.st_ino;
        ownPath.assign(buffer, static_cast<std::size_t>(n));
    }
}

int RunningFilter::matches(std::wstring_view path, NameForm form) {
    nativePathInto(path, form, normal, native);
    struct statx info;
    EntryType entry;
    const StatusPrefetch::Status* known = prefetch ? prefetch->next(path) : nullptr;
    if (known != nullptr) {
        entry = known->entry;
        known->fill(info);
        // Where a file's kernel path and first bytes are looked up below.
        if (entry == EntryType::Other) {
            parent.locate(native);
        }
    } else {
        entry = lookUp(native, parent, info);
    }
    if (recorded != nullptr && entry != EntryType::NeedsFullTest) {
        recorded->record(path, entry == EntryType::Missing ? nullptr : &info);
    }
    // "x/" names a directory or nothing, and neither is in use this way.
    if (entry != EntryType::Other || !S_ISREG(info.stx_mode)) {
        return 0;
    }
    if (!haveTable) {
        beginPass();
    }
    // The kernel names what a process holds by its resolved path: the
    // directory's own name, not the one the log spells.
    if (const std::string& directory = parent.kernelPath(); !directory.empty()) {
        kernelPath = directory;
        if (kernelPath.back() != '/') {
            kernelPath += '/';
        }
        kernelPath.append(native, native.rfind('/') + 1);
    } else {
        kernelPath = native;
    }
    const ProcessTable::FileId id{makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino};
    std::optional<FileUser> found = table.findUser(id, kernelPath, false);
    if (!found && isExecutableFile(info.stx_mode)) {
        if (table.descriptorsKnown()) {
            // Only a file some process holds open needs its first bytes read.
            found = table.findUser(id, kernelPath, true);
            if (found && found->use == FileUse::Opens && !isScript(parent.locate(native))) {
                found.reset();
            }
        } else if ((known != nullptr && prefetch->haveScripts())
                       ? known->script
                       : isScript(parent.locate(native))) {
            found = table.findUser(id, kernelPath, true);
        }
    }
    if (!found) {
        return 0;
    }
    if (ownKnown && id.device == ownDevice && id.inode == ownInode) {
        return 0;
    }
    user = *found;
    return 1;
}

std::wstring RunningFilter::describe(std::wstring_view path) {
    int message = msg::MappedByProcess;
    if (user.use == FileUse::Runs) {
        message = msg::RunByProcess;
    } else if (user.use == FileUse::Opens) {
        message = msg::OpenInProcess;
    }
    return formatMessage(message, std::wstring(path), static_cast<int>(user.pid),
                         shownFileName(user.command));
}

void RunningFilter::record(std::wstring_view path, const std::wstring& line) {
    blockerSink->inUse(path, static_cast<int>(user.pid), shownFileName(user.command), line);
}

void RunningFilter::addFindings(std::vector<std::wstring>& found) {
    if (trees.empty()) {
        return;
    }
    if (!haveTable) {
        beginPass();
    }
    for (std::size_t i = 0; i < trees.size(); ++i) {
        const File directory(trees[i], i < treeForms.size() ? treeForms[i] : NameForm::Locale);
        // The kernel's name of the tree: links on the way resolved, as the
        // names of mappings are.
        const UniqueFd held(::open(withoutTrailingSlashes(directory.getNativePath()).c_str(),
                                   O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!held.valid()) {
            continue;
        }
        const std::optional<std::string> kernelPath = pathOfDescriptor(held.get());
        if (!kernelPath) {
            continue;
        }
        for (auto& [name, process] : table.findUsersBelow(*kernelPath)) {
            if (ownKnown && name == ownPath) {
                continue;
            }
            user = process;
            const std::wstring path = shownFileName(name);
            found.push_back(describe(path));
            record(path, found.back());
        }
    }
}

}  // namespace uninstall
