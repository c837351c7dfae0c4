// SPDX-License-Identifier: MIT
#include "kernel/installcheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "util/assertions.h"
#include "util/exception.h"
#include "util/file.h"
#include "util/messages.h"
#include "util/unix/basicfilesys.h"
#include "util/unix/filesys.h"
#include "util/unix/messages_md.h"
#include "util/unix/saferesolve.h"
#include "util/unix/xstring_md.h"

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

// What one status query of the item, links not followed, tells both
// filters, when it can stand in for the separate link test and the status
// query that follows links: for a path without a trailing '/' that is no
// link, the two report the same entry, and where the entry cannot be looked
// up neither can find it.
enum class Entry { Missing, Link, Other, NeedsFullTest };

bool endsInSlash(const std::string& path) {
    return path.size() > 1 && path.back() == '/';
}

// What finding a script held open costs in system calls: the test of one
// executable's first bytes (open, read, close), and reading one process's
// descriptors (open, two directory reads, close, and a link read for each of
// a few descriptors).
constexpr std::size_t kCallsPerScriptTest = 3;
constexpr std::size_t kCallsPerProcessDescriptors = 8;

// Everything either filter asks of an item.
constexpr unsigned kItemFields = STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO;

Entry lookUp(const File& file, ParentDirectory& parent, struct statx& info) {
    const std::string& path = file.getNativePath();
    if (endsInSlash(path)) {
        // "x/" asks whether x is a directory, which the link test does not.
        return Entry::NeedsFullTest;
    }
    const ParentDirectory::Place place = parent.locate(path);
    if (statx(place.directory, place.name, AT_SYMLINK_NOFOLLOW, kItemFields, &info) != 0) {
        return Entry::Missing;
    }
    return S_ISLNK(info.stx_mode) ? Entry::Link : Entry::Other;
}

// Whether the file starts as a script does ("#!"): only then may an
// interpreter be holding it open without naming it.
bool isScript(const ParentDirectory::Place& place) {
    const int fd = ::openat(place.directory, place.name,
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char start[2];
    const bool script = ::read(fd, start, sizeof start) == 2 && start[0] == '#' && start[1] == '!';
    ::close(fd);
    return script;
}

// Whether items of `kind` are files or directories, the kinds this system
// removes; the others name things that only another system has.
bool namesFileSystemEntry(int kind) {
    return kind == KindFile || kind == KindDirectory || kind == KindRecursiveDirectory;
}

// File::isExecutable's rule applied to a mode already at hand.
bool executableMode(mode_t mode) {
    constexpr mode_t kRegularBit = 0x8000;
    constexpr mode_t kExecuteBits = 0111;
    return (mode & kRegularBit) != 0 && (mode & kExecuteBits) != 0;
}

// The directory `path` (absolute) names, opened one name at a time: a path
// beyond PATH_MAX cannot be opened whole. Links on the way are followed as
// the whole path's lookup would follow them.
UniqueFd openByComponents(const std::string& path) {
    UniqueFd current(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::size_t at = 0;
    while (current.valid() && at < path.size()) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        if (slash > at) {
            const std::string name = path.substr(at, slash - at);
            current =
                UniqueFd(::openat(current.get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        }
        at = slash + 1;
    }
    return current;
}

}  // namespace

// Status queries of a pass's items, made before the pass by two threads at
// once: a second thread starts on them while the pass reads the process
// table, and the pass joins in once it has read it. Each answer is what the
// pass would have found itself at that moment. An item neither queried (a
// relative or unconvertible path, "x/", or memory ran out) is queried by the
// pass in its turn, so that errors arise where they always did.
class StatusPrefetch {
  public:
    struct Status {
        Entry entry = Entry::NeedsFullTest;
        bool script = false;  // an executable that starts with "#!"
        std::uint32_t mode = 0;
        std::uint32_t owner = 0;
        std::uint64_t attributes = 0;
        std::uint32_t deviceMajor = 0;
        std::uint32_t deviceMinor = 0;
        std::uint64_t inode = 0;

        bool executable() const {
            return entry == Entry::Other && S_ISREG(mode) && executableMode(mode);
        }
        void fill(struct statx& info) const {
            info.stx_mode = static_cast<std::uint16_t>(mode);
            info.stx_uid = owner;
            info.stx_attributes = attributes;
            info.stx_dev_major = deviceMajor;
            info.stx_dev_minor = deviceMinor;
            info.stx_ino = inode;
        }
    };

    ~StatusPrefetch() { finish(); }

    // Starts the second thread on the status queries of `paths`, named as
    // `forms` says; with `scripts`, each executable's first bytes are read
    // too.
    void start(std::span<const std::wstring_view> paths, std::span<const NameForm> forms,
               bool scripts) {
        finish();
        this->paths = paths;
        this->forms = forms;
        statuses.assign(paths.size(), Status{});
        cursor = 0;
        scriptsRead = scripts;
        step = &StatusPrefetch::queryStatus;
        nextRun.store(0, std::memory_order_relaxed);
        worker = std::thread([this] { work(); });
    }

    // Makes the queries the second thread has not taken yet, then waits for
    // it.
    void finish() {
        if (worker.joinable()) {
            work();
            worker.join();
        }
    }

    // After finish(): how many items are executables.
    std::size_t executables() const {
        return static_cast<std::size_t>(std::count_if(
            statuses.begin(), statuses.end(), [](const Status& s) { return s.executable(); }));
    }

    // After finish(): reads the first bytes of every executable, on both
    // threads (on this one alone when no thread can be started).
    void readScripts() {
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
    bool haveScripts() const { return scriptsRead; }

    // The answer for `path` when it is the next item and was queried.
    const Status* next(std::wstring_view path) {
        if (cursor >= paths.size() || paths[cursor].data() != path.data()) {
            return nullptr;
        }
        const Status& status = statuses[cursor++];
        return status.entry == Entry::NeedsFullTest ? nullptr : &status;
    }

  private:
    using Step = void (StatusPrefetch::*)(std::size_t, ParentDirectory&);

    // Items go in runs, each queried relative to the directory its previous
    // item opened: a directory's worth or so for a large log, and for a short
    // one enough runs that both threads get some.
    static std::size_t runLength(std::size_t items) {
        return std::clamp<std::size_t>(items / 16, 16, 1024);
    }

    void work() noexcept {
        ParentDirectory parent;
        const std::size_t run = runLength(paths.size());
        for (;;) {
            const std::size_t first = nextRun.fetch_add(run, std::memory_order_relaxed);
            if (first >= paths.size()) {
                return;
            }
            for (std::size_t i = first; i < std::min(first + run, paths.size()); ++i) {
                (this->*step)(i, parent);
            }
        }
    }

    void queryStatus(std::size_t i, ParentDirectory& parent) noexcept {
        // A relative path depends on the current directory, which only the
        // pass may ask for.
        if (paths[i].empty() || paths[i][0] != L'/') {
            return;
        }
        Status& status = statuses[i];
        try {
            const File file(paths[i], i < forms.size() ? forms[i] : NameForm::Locale);
            struct statx info;
            status.entry = lookUp(file, parent, info);
            if (status.entry == Entry::NeedsFullTest) {
                return;
            }
            status.mode = info.stx_mode;
            status.owner = info.stx_uid;
            status.attributes = info.stx_attributes;
            status.deviceMajor = info.stx_dev_major;
            status.deviceMinor = info.stx_dev_minor;
            status.inode = info.stx_ino;
            if (scriptsRead && status.executable()) {
                status.script = isScript(parent.locate(file.getNativePath()));
            }
        } catch (...) {
            status = Status{};
        }
    }

    void queryScript(std::size_t i, ParentDirectory& parent) noexcept {
        Status& status = statuses[i];
        if (!status.executable()) {
            return;
        }
        try {
            const File file(paths[i], i < forms.size() ? forms[i] : NameForm::Locale);
            status.script = isScript(parent.locate(file.getNativePath()));
        } catch (...) {
            status = Status{};
        }
    }

    std::span<const std::wstring_view> paths;
    std::span<const NameForm> forms;
    std::vector<Status> statuses;
    std::size_t cursor = 0;
    bool scriptsRead = false;
    Step step = &StatusPrefetch::queryStatus;
    std::atomic<std::size_t> nextRun{0};
    std::thread worker;
};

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

ParentDirectory::Place ParentDirectory::locate(const std::string& nativePath) {
    const std::size_t slash = nativePath.rfind('/');
    if (slash == std::string::npos || slash + 1 == nativePath.size()) {
        return Place{AT_FDCWD, nativePath.c_str()};
    }
    const std::string_view directory(nativePath.data(), slash == 0 ? 1 : slash);
    if (directory != path) {
        path.assign(directory);
        factsKnown = false;
        kernelPathKnown = false;
        // Resolved the way the full path's lookup resolves it: links on the
        // way are followed, search permission is needed.
        descriptor = UniqueFd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!descriptor.valid() && errno == ENAMETOOLONG) {
            // Beyond PATH_MAX the removal walks one name at a time, and so
            // does this: what it removes there is looked at.
            descriptor = openByComponents(path);
        }
    }
    if (!descriptor.valid()) {
        return Place{AT_FDCWD, nativePath.c_str()};
    }
    return Place{descriptor.get(), nativePath.c_str() + slash + 1};
}

ParentDirectory::Place ParentDirectory::adopt(const std::string& nativePath, UniqueFd directory) {
    const std::size_t slash = nativePath.rfind('/');
    path.assign(nativePath, 0, slash == 0 ? 1 : slash);
    descriptor = std::move(directory);
    factsKnown = false;
    kernelPathKnown = false;
    return locate(nativePath);
}

void ParentDirectory::forget() {
    path.clear();
    descriptor.close();
    factsKnown = false;
    kernelPathKnown = false;
    haveMount = false;
}

const ParentDirectory::Facts* ParentDirectory::facts() {
    if (!descriptor.valid()) {
        return nullptr;
    }
    if (!factsKnown) {
        known = Facts{};
        if (statx(descriptor.get(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW,
                  STATX_TYPE | STATX_MODE | STATX_UID | STATX_MNT_ID, &known.status) != 0) {
            return nullptr;
        }
        // A read-only mount is a property of the mount: asked once per mount.
        const std::uint64_t mount = known.status.stx_mnt_id;
        const bool mountKnown = (known.status.stx_mask & STATX_MNT_ID) != 0;
        if (mountKnown && haveMount && mount == lastMount) {
            known.readOnly = lastMountReadOnly;
        } else {
            struct statfs info;
            known.readOnly =
                fstatfs(descriptor.get(), &info) == 0 && (info.f_flags & ST_RDONLY) != 0;
            haveMount = mountKnown;
            lastMount = mount;
            lastMountReadOnly = known.readOnly;
        }
        if (self == 0) {
            known.mayRemove = true;
        } else if (self == known.status.stx_uid) {
            known.mayRemove = (known.status.stx_mode & (S_IWUSR | S_IXUSR)) == (S_IWUSR | S_IXUSR);
        } else {
            // Group, others, or an access list: only the kernel can tell.
            known.mayRemove = faccessat(descriptor.get(), ".", W_OK | X_OK, 0) == 0;
        }
        factsKnown = true;
    }
    return &known;
}

const std::string& ParentDirectory::kernelPath() {
    if (!kernelPathKnown) {
        kernelPathKnown = true;
        resolved.clear();
        if (descriptor.valid()) {
            resolved = pathOfDescriptor(descriptor.get()).value_or(std::string());
        }
    }
    return resolved;
}

BlockerSink* BlockerSink::none() {
    static BlockerSink nothing;
    return &nothing;
}

void Filter::record(std::wstring_view path, const std::wstring& line) {
    blockerSink->unremovable(path, line);
}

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
    if (!ownKnown) {
        // Our own executable is where we run from: asking about it cannot
        // hang on an unreachable mount.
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
}

int RunningFilter::matches(std::wstring_view path, NameForm form) {
    File file(path, form);
    struct statx info;
    Entry entry;
    const StatusPrefetch::Status* known = prefetch ? prefetch->next(path) : nullptr;
    if (known != nullptr) {
        entry = known->entry;
        known->fill(info);
        // Where a file's kernel path and first bytes are looked up below.
        if (entry == Entry::Other) {
            parent.locate(file.getNativePath());
        }
    } else {
        entry = lookUp(file, parent, info);
    }
    if (recorded != nullptr && entry != Entry::NeedsFullTest) {
        recorded->record(path, entry == Entry::Missing ? nullptr : &info);
    }
    // "x/" names a directory or nothing, and neither is in use this way.
    if (entry != Entry::Other || !S_ISREG(info.stx_mode)) {
        return 0;
    }
    if (!haveTable) {
        beginPass();
    }
    // The kernel names what a process holds by its resolved path: the
    // directory's own name, not the one the log spells.
    const std::string& native = file.getNativePath();
    std::string kernelPath;
    if (const std::string& directory = parent.kernelPath(); !directory.empty()) {
        kernelPath = directory;
        if (kernelPath.back() != '/') {
            kernelPath += '/';
        }
        kernelPath += native.substr(native.rfind('/') + 1);
    } else {
        kernelPath = native;
    }
    const ProcessTable::FileId id{makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino};
    std::optional<FileUser> found = table.findUser(id, kernelPath, false);
    if (!found && executableMode(info.stx_mode)) {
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

void UnDeletableFilter::beginPass() {
    parent.forget();
    if (recorded != nullptr && !firstPass) {
        // A pass after a report: the user may have changed anything since.
        recorded->release();
        recorded = nullptr;
    }
    firstPass = false;
}

int UnDeletableFilter::matches(std::wstring_view path, NameForm form) {
    File file(path, form);
    reason = 0;
    const std::string& native = file.getNativePath();
    if (endsInSlash(native)) {
        // "x/" asks whether x is a directory; the plain test answers that.
        return !isSymbolicLink(file) && file.exists() && !file.isWritable() ? 1 : 0;
    }
    ParentDirectory::Place place = parent.locate(native);
    ItemStatuses::Status status;
    const ItemStatuses::Status* known = recorded != nullptr ? recorded->next(path) : nullptr;
    if (known != nullptr && known->mode != 0) {
        status = *known;
    } else {
        // Not there, as far as the running check saw: asked again, since
        // only "does not exist" lets an item pass unseen.
        struct statx fresh;
        if (statx(place.directory, place.name, AT_SYMLINK_NOFOLLOW, kItemFields, &fresh) != 0) {
            error = errno;
            if (error == ENAMETOOLONG && place.directory == AT_FDCWD) {
                error = locateLong(native, place);
                if (error == 0 && statx(place.directory, place.name, AT_SYMLINK_NOFOLLOW,
                                        kItemFields, &fresh) != 0) {
                    error = errno;
                }
            }
            if (error != 0) {
                return error == ENOENT || error == ENOTDIR ? 0 : 1;
            }
        }
        status =
            ItemStatuses::Status{path.data(), fresh.stx_mode, fresh.stx_uid, fresh.stx_attributes};
    }
    error = 0;
    if (status.mode == 0) {
        return 0;
    }
    const bool link = S_ISLNK(status.mode);
    if (!link && (status.attributes & STATX_ATTR_IMMUTABLE) != 0) {
        reason = msg::ItemImmutable;
        return 1;
    }
    if (!link && (status.attributes & STATX_ATTR_APPEND) != 0) {
        reason = msg::ItemAppendOnly;
        return 1;
    }
    const uid_t self = parent.user();
    const ParentDirectory::Facts* directory =
        place.directory == AT_FDCWD ? nullptr : parent.facts();
    if (directory != nullptr) {
        if ((directory->status.stx_attributes & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0) {
            reason = msg::DirectoryLocked;
            return 1;
        }
        if (directory->readOnly) {
            reason = msg::ReadOnlyFileSystem;
            return 1;
        }
    }
    if (!link) {
        // Where mode and owner decide, the status answers; an access list
        // or a group only the kernel can judge.
        bool writable;
        if (directory != nullptr && self == 0) {
            writable = true;
        } else if (self == status.owner && self != 0) {
            writable =
                (status.mode & S_IWUSR) != 0 && (directory == nullptr || !directory->readOnly);
            if (writable && directory == nullptr) {
                writable = faccessat(place.directory, place.name, W_OK, 0) == 0;
            }
        } else {
            writable = faccessat(place.directory, place.name, W_OK, 0) == 0;
        }
        if (!writable) {
            return 1;
        }
    }
    if (directory != nullptr && self != 0) {
        if (!directory->mayRemove) {
            reason = msg::DirectoryForbids;
            return 1;
        }
        if ((directory->status.stx_mode & S_ISVTX) != 0 && self != directory->status.stx_uid &&
            self != status.owner) {
            reason = msg::StickyDirectory;
            return 1;
        }
    }
    return 0;
}

int UnDeletableFilter::locateLong(const std::string& native, ParentDirectory::Place& place) {
    TrustedResolver resolver(parent.user());
    const Place found = resolver.locate(native);
    switch (found.reach) {
        case Reach::Gone:
        case Reach::Untrusted:  // the reachability check reports it
            return ENOENT;
        case Reach::Failed:
            return found.error;
        case Reach::Found:
            break;
    }
    UniqueFd directory(::fcntl(found.directory, F_DUPFD_CLOEXEC, 0));
    if (!directory.valid()) {
        return errno;
    }
    place = parent.adopt(native, std::move(directory));
    return 0;
}

std::wstring UnDeletableFilter::describe(std::wstring_view path) {
    if (reason == 0) {
        std::wstring line(path);
        if (error != 0) {
            line += L"\n  ";
            line += keptReason(Outcome{Kept::System, error, {}});
        }
        return line;
    }
    return formatMessage(reason, std::wstring(path));
}

void UnDeletableFilter::record(std::wstring_view path, const std::wstring& line) {
    if (reason == 0 && error != 0) {
        blockerSink->unremovable(path, keptReason(Outcome{Kept::System, error, {}}));
        return;
    }
    blockerSink->unremovable(
        path, reason == 0 ? formatMessage(msg::NotWritable, std::wstring(path)) : line);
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
            found.push_back(filter.describe(path));
            filter.record(path, found.back());
        }
    }
    return found;
}

namespace {

std::vector<std::wstring> collectMatches(Filter& filter,
                                         const std::vector<std::wstring_view>& paths,
                                         const std::vector<NameForm>& forms) {
    std::vector<std::wstring> found;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const NameForm form = i < forms.size() ? forms[i] : NameForm::Locale;
        if (filter.matches(paths[i], form) != 0) {
            found.push_back(filter.describe(paths[i]));
            filter.record(paths[i], found.back());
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

std::vector<std::wstring_view> LogChecker::recursiveItems(const Logger& logger) {
    const std::span<const LogItem> items = logger.getItems();
    std::vector<std::wstring_view> paths;
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (it->kind == KindRecursiveDirectory) {
            paths.push_back(it->path);
        }
    }
    return paths;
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

int LogChecker::checkLogItems() {
    UnDeletableNotifier notifier(ui, productName);
    const std::span<const LogItem> items = logger.getItems();
    for (;;) {
        blockerSink->beginPass();
        std::vector<std::wstring> found;
        const auto add = [&](std::wstring_view path, std::wstring line) {
            blockerSink->unremovable(path, line);
            found.push_back(std::move(line));
        };
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            if (!namesFileSystemEntry(it->kind)) {
                add(it->path, formatMessage(msg::KindNotRemovable, it->path,
                                            std::wstring(itemKeywords[it->kind])));
                continue;
            }
            // A name the locale cannot write is still named by its UTF-8
            // bytes (checkNameForms chooses them).
            try {
                File file(it->path);
            } catch (const FatalError&) {
                try {
                    File file(it->path, NameForm::Utf8);
                } catch (const FatalError&) {
                    add(it->path, formatMessage(msg::NameNotConvertible, it->path));
                }
            }
        }
        // A bare name is the loader's to find in the system's places; a
        // name with a slash is opened as given, from the current directory.
        if (const std::wstring* library = logger.getHookLibrary();
            library != nullptr && library->find(L'/') != std::wstring::npos) {
            try {
                File file(*library, logger.getHookNameForm());
                // Only what is certainly not there: a library that cannot be
                // examined (no search permission on the way) is the
                // loader's to report, with its reason.
                struct stat status;
                if (::stat(file.getNativePath().c_str(), &status) != 0 &&
                    (errno == ENOENT || errno == ENOTDIR)) {
                    add(*library, formatMessage(msg::HookLibraryMissing, *library));
                }
            } catch (const FatalError&) {
                add(*library, formatMessage(msg::NameNotConvertible, *library));
            }
        }
        if (found.empty()) {
            return 1;
        }
        if (notifier.notify(joinLines(found)) == Cancel) {
            return 0;
        }
    }
}

int LogChecker::checkSomethingInstalled() {
    const std::span<const LogItem> items = logger.getItems();
    if (items.empty()) {
        return 1;
    }
    for (const LogItem& item : items) {
        try {
            const File file(item.path, item.form);
            struct stat info;
            // What cannot be looked up may be there: the later checks say
            // why they cannot see it.
            if (::lstat(withoutTrailingSlashes(file.getNativePath()).c_str(), &info) == 0 ||
                (errno != ENOENT && errno != ENOTDIR)) {
                return 1;
            }
        } catch (const FatalError&) {
            // checkLogItems reports the name.
        }
    }
    const std::wstring text = formatMessage(msg::NothingInstalled);
    blockerSink->wholeLog(text);
    ui->displayMessage(SevereError, toNativeLenient(text));
    return 0;
}

namespace {

// Whether an entry may be at `nativePath`. Where the query cannot tell (no
// search permission on the way, an I/O error), it may: a name that might be
// taken must not be taken for the other.
bool mayExist(const std::string& nativePath) {
    struct stat info;
    if (::lstat(nativePath.c_str(), &info) == 0) {
        return true;
    }
    return errno != ENOENT && errno != ENOTDIR && errno != ENAMETOOLONG && errno != ELOOP;
}

bool beyondAscii(std::wstring_view text) {
    return std::any_of(text.begin(), text.end(), [](wchar_t c) { return c < 0 || c >= 0x80; });
}

// `item`'s native path written as `form`, or nothing when it cannot be.
std::optional<std::string> nativeName(const LogItem& item, NameForm form,
                                      const StartDirectory* start) {
    LogItem probe = item;
    probe.form = form;
    try {
        return itemNativePath(probe, start);
    } catch (const FatalError&) {
        return std::nullopt;
    }
}

// Which of a name's two byte forms stands on disk, or nothing when both may.
std::optional<NameForm> chooseBetween(const std::optional<std::string>& local,
                                      const std::optional<std::string>& utf8) {
    if (!utf8 || (local && *local == *utf8)) {
        return NameForm::Locale;
    }
    if (!local) {
        return NameForm::Utf8;
    }
    if (!mayExist(*utf8)) {
        return NameForm::Locale;
    }
    if (mayExist(*local)) {
        return std::nullopt;
    }
    return NameForm::Utf8;
}

// Which bytes name `item` on disk, or nothing when both candidates may exist.
std::optional<NameForm> chooseForm(const LogItem& item, const StartDirectory* start) {
    return chooseBetween(nativeName(item, NameForm::Locale, start),
                         nativeName(item, NameForm::Utf8, start));
}

std::optional<std::string> nativeText(std::wstring_view path, NameForm form) {
    try {
        return pathToNative(path, form);
    } catch (const FatalError&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<NameForm> chooseNameForm(std::wstring_view path) {
    if (!nameFormsMayDiffer()) {
        return NameForm::Locale;
    }
    return chooseBetween(nativeText(path, NameForm::Locale), nativeText(path, NameForm::Utf8));
}

int LogChecker::checkNameForms(const StartDirectory* start) {
    if (!nameFormsMayDiffer()) {
        return 1;
    }
    for (;;) {
        blockerSink->beginPass();
        const std::span<const LogItem> items = logger.getItems();
        std::vector<std::wstring> found;
        std::vector<NameForm> pathForms;
        std::vector<NameForm> recursiveForms;
        bool anyUtf8 = false;
        // Last logged first, the order of `paths` and `trees`.
        for (std::size_t i = items.size(); i-- > 0;) {
            const LogItem& item = items[i];
            if (!namesFileSystemEntry(item.kind)) {
                continue;
            }
            NameForm form = NameForm::Locale;
            if (beyondAscii(item.path)) {
                if (const std::optional<NameForm> chosen = chooseForm(item, start)) {
                    form = *chosen;
                    anyUtf8 = anyUtf8 || form == NameForm::Utf8;
                } else {
                    found.push_back(formatMessage(msg::NameAmbiguous, item.path));
                    blockerSink->unremovable(item.path, found.back());
                }
            }
            (item.kind == KindRecursiveDirectory ? recursiveForms : pathForms).push_back(form);
            logger.setNameForm(i, form);
        }
        forms.clear();
        treeForms.clear();
        if (anyUtf8) {
            forms = std::move(pathForms);
            treeForms = std::move(recursiveForms);
        }
        if (found.empty()) {
            return 1;
        }
        if (ui->reportUnDeletable(joinLines(found), *productName) == Cancel) {
            return 0;
        }
    }
}

int InstallChecker::checkRunning() {
    RunningFilter filter;
    filter.setTrees(trees, treeForms);
    filter.setBlockerSink(blockerSink);
    statuses.reserve(paths.size());
    filter.recordStatuses(&statuses);
    filter.prefetchStatuses(paths, forms);
    RunningNotifier notifier(ui, productName);
    return runCheck(filter, notifier);
}

int InstallChecker::checkUnDeletable() {
    UnDeletableFilter filter;
    filter.setBlockerSink(blockerSink);
    filter.useStatuses(&statuses);
    UnDeletableNotifier notifier(ui, productName);
    return runCheck(filter, notifier);
}

namespace {

// Why `item` cannot be removed safely, or nothing when it can (as far as the
// way to it and a recursive item's mount go).
std::optional<Outcome> unsafeItem(TrustedResolver& resolver, const LogItem& item,
                                  const StartDirectory* start) {
    const std::string nativePath = itemNativePath(item, start);
    const Place place = resolver.locate(nativePath);
    switch (place.reach) {
        case Reach::Untrusted:
            return Outcome{Kept::Untrusted, 0, {}};
        case Reach::Failed:
            return Outcome{Kept::System, place.error, {}};
        case Reach::Gone:
            return std::nullopt;
        case Reach::Found:
            break;
    }
    if (item.kind != KindRecursiveDirectory) {
        return std::nullopt;
    }
    const UniqueFd top(
        ::openat(place.directory, place.name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!top.valid()) {
        // Gone, or no directory (a link, a file): removed as what it is.
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) {
            return std::nullopt;
        }
        return Outcome{Kept::System, errno, {}};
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

// Descriptors that removing an item opens besides the walk to it, which
// the check's own walk shares: a recursive item's top directory, the
// directory entered below it, a copy for its listing (or the parent
// re-opened on the way back), and one for reading the mount table or the
// first entry left in a directory that stays.
constexpr int kRemovalDescriptors = 4;

// Holds `count` descriptors open, or as many as the process may still open.
std::vector<UniqueFd> reserveDescriptors(int count) {
    std::vector<UniqueFd> held;
    for (int i = 0; i < count; ++i) {
        UniqueFd fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!fd.valid()) {
            break;  // the table is full: the walk finds no room either
        }
        held.push_back(std::move(fd));
    }
    return held;
}

}  // namespace

int LogChecker::checkReachable(const StartDirectory* start) {
    for (;;) {
        blockerSink->beginPass();
        TrustedResolver resolver(::geteuid(), start);
        const std::vector<UniqueFd> reserve = reserveDescriptors(kRemovalDescriptors);
        std::wstring text;
        for (const LogItem& item : logger.getItems()) {
            if (!namesFileSystemEntry(item.kind)) {
                continue;
            }
            if (const std::optional<Outcome> unsafe = unsafeItem(resolver, item, start)) {
                const std::wstring reason = keptReason(*unsafe);
                blockerSink->unremovable(item.path, reason);
                text += item.path;
                text += L"\n  ";
                text += reason;
                text += L'\n';
            }
        }
        if (text.empty()) {
            return 1;
        }
        if (ui->reportUnDeletable(text, *productName) == Cancel) {
            return 0;
        }
    }
}

int InstallChecker::runCheck(Filter& filter, UINotifier& notifier) {
    for (;;) {
        blockerSink->beginPass();
        filter.beginPass();
        std::vector<std::wstring> found = collectMatches(filter, paths, forms);
        filter.addFindings(found);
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
