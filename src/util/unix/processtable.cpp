// SPDX-License-Identifier: MIT
// The process table: which processes use a given file.
#include "util/unix/processtable.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <unordered_set>

#include "util/assertions.h"
#include "util/exception.h"
#include "util/unix/filesys.h"
#include "util/unix/handles.h"
#include "util/unix/interpreters.h"
#include "util/unix/processview.h"
#include "util/unix/procfiles.h"
#include "util/unix/xstring_md.h"

namespace uninstall {

namespace {

constexpr const AssertionSite& kPidFormat = assertion::PidFormat;

constexpr const char* kExeLink = "exe";
std::string exeLinkOf(const std::string& procRoot, std::string_view entry) {
    std::string path = procRoot;
    path += '/';
    path += entry;
    path += '/';
    path += kExeLink;
    return path;
}

// The calling process's id as its entry name.
std::string ownEntryName() {
    char buffer[32];
    const int length = std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(getpid()));
    check(length >= 0 && length < static_cast<int>(sizeof buffer), kPidFormat);
    return std::string(buffer, static_cast<std::size_t>(length));
}

// Every use noted under `key` in `table`; none when there is none.
template <class Table, class Key>
std::span<const typename Table::mapped_type::value_type> usesOf(const Table& table,
                                                                const Key& key) {
    const auto found = table.find(key);
    if (found == table.end()) {
        return {};
    }
    return found->second;
}

// Running says the most, holding open the least: a program the loader
// started is mapped by its process but named on its command line.
int rank(FileUse use) {
    return use == FileUse::Runs ? 2 : use == FileUse::Maps ? 1 : 0;
}

}  // namespace

ProcessTable::ProcessTable() = default;
ProcessTable::~ProcessTable() = default;
ProcessTable::ProcessTable(ProcessTable&&) noexcept = default;
ProcessTable& ProcessTable::operator=(ProcessTable&&) noexcept = default;

ProcessTable ProcessTable::snapshot(const std::string& procRoot, pid_t self) {
    ProcessTable table;
    table.procRoot = procRoot;
    DirectoryStream dir(opendir(procRoot.c_str()));
    if (!dir) {
        return table;
    }
    table.tableReadable = true;
    Buffers buffers;
    while (const dirent64* entry = readdir64(dir.get())) {
        if (!isProcessEntry(entry->d_name)) {
            continue;
        }
        const pid_t pid = static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
        if (pid == self) {
            continue;
        }
        // Its files are looked up from the table, two names each: holding
        // the entry open would cost two calls per process more than it saves.
        table.readProcess(dirfd(dir.get()), entry->d_name, pid, buffers);
    }
    return table;
}

void ProcessTable::noteId(FileId id, Use use) {
    byId[id].push_back(use);
}

ProcessTable::UsesByName::value_type& ProcessTable::noteName(std::string_view name, Use use,
                                                             bool descriptor) {
    UsesByName& names = descriptor ? byDescriptor : byName;
    auto found = names.find(name);
    if (found == names.end()) {
        found = names.emplace(std::string(name), std::vector<Use>()).first;
    }
    found->second.push_back(use);
    return *found;
}

void ProcessTable::readProcess(int table, const char* entry, pid_t pid, Buffers& buffers) {
    std::string name = entry;
    name += '/';
    const std::size_t base = name.size();
    const auto file = [&](const char* leaf) -> const char* {
        name.resize(base);
        name += leaf;
        return name.c_str();
    };
    // Another user's process, or one that just ended, shows no mappings
    // (nor descriptors): it is left out.
    std::string_view maps;
    // A kernel thread maps nothing and runs no script.
    if (!readWhole(table, file("maps"), buffers.maps, maps) || maps.empty()) {
        return;
    }
    const std::size_t process = users.size();
    // The name is read only for a process that is found using a file.
    users.push_back(FileUser{pid, FileUse::Maps, std::string()});

    // A file's mappings follow one another: each is noted once.
    std::vector<MappedFile>& mapped = buffers.mapped;
    parseMaps(maps, mapped);

    // An interpreter names the code it runs on its command line. Only a
    // process whose first argument names an interpreter is asked for its
    // program: most are none, and the name costs nothing to look at.
    bool isInterpreter = false;
    if (std::string_view cmdline;
        readWhole(table, file("cmdline"), buffers.cmdline, cmdline, true)) {
        const std::vector<std::string_view> arguments = splitArguments(cmdline);
        if (arguments.size() > 1 && interpreterNamed(lastName(arguments[0])) != nullptr) {
            const std::string program =
                std::string(withoutDeletedSuffix(readLink(table, file(kExeLink))));
            if (const InterpreterRules* rules = interpreterNamed(lastName(program))) {
                isInterpreter = true;
                std::vector<NamedCode> code = namedCode(*rules, arguments);
                if (!code.empty()) {
                    pending.push_back(Candidate{process, std::move(code)});
                }
            }
        }
    }
    interpreter.push_back(isInterpreter);

    for (const MappedFile& file : mapped) {
        Use use{process, FileUse::Maps};
        if (!file.name.empty() && file.name[0] == '/') {
            auto& [stored, uses] = noteName(file.name, use, false);
            // Keys of an unordered container stay where they are as it grows.
            use.mapped = &stored;
            uses.back().mapped = use.mapped;
        }
        noteId(FileId{file.device, file.inode}, use);
    }
}

void ProcessTable::placeCode(std::string_view kernelPath) {
    if (pending.empty()) {
        return;
    }
    if (!mounts) {
        mounts = std::make_unique<MountTable>(MountTable::load());
    }
    // A file's mount is asked for once per directory: a log lists a
    // directory's entries together.
    const std::string_view directory = kernelPath.substr(0, kernelPath.rfind('/') + 1);
    if (directory.empty() || directory == lastPlacedDirectory) {
        return;
    }
    lastPlacedDirectory.assign(directory);
    if (!mounts->allowMountOf(kernelPath)) {
        return;
    }
    // What a newly allowed mount may have let through; a candidate stopped
    // by a mount still not allowed is tried again when another is.
    std::vector<Candidate> waiting;
    for (Candidate& candidate : pending) {
        bool blockedByMount = false;
        placeCandidate(candidate, blockedByMount);
        if (blockedByMount) {
            waiting.push_back(std::move(candidate));
        }
    }
    pending = std::move(waiting);
}

void ProcessTable::placeCandidate(const Candidate& candidate, bool& blockedByMount) {
    const std::string entry = procRoot + "/" + std::to_string(users[candidate.process].pid);
    // A process in another mount namespace names files of another tree.
    static const std::string ownNamespace = readLink(AT_FDCWD, "/proc/self/ns/mnt");
    if (const std::string space = readLink(AT_FDCWD, (entry + "/ns/mnt").c_str());
        !space.empty() && space != ownNamespace) {
        return;
    }
    std::string buffer;
    std::string_view status;
    if (!readWhole(AT_FDCWD, (entry + "/status").c_str(), buffer, status)) {
        return;
    }
    const std::optional<Credentials> credentials = parseCredentials(status);
    if (!credentials) {
        return;
    }
    std::string root = readLink(AT_FDCWD, (entry + "/root").c_str());
    if (root.empty()) {
        root = "/";
    }
    const std::string cwd = readLink(AT_FDCWD, (entry + "/cwd").c_str());
    const auto note = [&](const Reached& reached) {
        const Use use{candidate.process, FileUse::Runs};
        noteId(FileId{reached.device, reached.inode}, use);
        noteName(reached.path, use, false);
    };
    for (const NamedCode& code : candidate.code) {
        std::string_view name = code.path;
        const bool jarDirectory =
            code.use == CodeUse::ClassPath && (name == "*" || name.ends_with("/*"));
        if (jarDirectory) {
            name.remove_suffix(1);
            if (name.empty()) {
                name = ".";
            }
        }
        const Lookup found = lookUpAs(root, cwd, name, *credentials, *mounts, jarDirectory);
        if (!found.reached) {
            blockedByMount = blockedByMount || found.why == Unreached::Mount;
            continue;
        }
        if (!jarDirectory) {
            note(*found.reached);
            continue;
        }
        for (const Reached& jar : jarsIn(*found.reached, *credentials, *mounts)) {
            note(jar);
        }
    }
}

void ProcessTable::readInterpreterDescriptors() {
    if (interpreterDescriptorsRead) {
        return;
    }
    interpreterDescriptorsRead = true;
    for (std::size_t process = 0; process < users.size(); ++process) {
        if (interpreter[process] && !descriptorsRead) {
            readDescriptorsOf(process);
        }
    }
}

void ProcessTable::readDescriptors() {
    if (descriptorsRead) {
        return;
    }
    descriptorsRead = true;
    for (std::size_t process = 0; process < users.size(); ++process) {
        if (!(interpreterDescriptorsRead && interpreter[process])) {
            readDescriptorsOf(process);
        }
    }
}

void ProcessTable::readDescriptorsOf(std::size_t process) {
    const std::string path = procRoot + "/" + std::to_string(users[process].pid) + "/fd";
    UniqueFd opened(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DirectoryStream fds(opened.valid() ? fdopendir(opened.get()) : nullptr);
    if (!fds) {
        return;
    }
    // The stream owns the descriptor now.
    const int fdDirectory = opened.release();
    while (const dirent64* link = readdir64(fds.get())) {
        if (!isProcessEntry(link->d_name)) {
            continue;
        }
        const std::string target = readLink(fdDirectory, link->d_name);
        if (!target.empty() && target[0] == '/') {
            noteName(withoutDeletedSuffix(target), Use{process, FileUse::Opens}, true);
        }
    }
}

std::optional<FileUser> ProcessTable::findUser(FileId id, std::string_view kernelPath,
                                               bool withDescriptors) {
    placeCode(kernelPath);
    const Use* best = nullptr;
    const auto consider = [&](const auto& table, const auto& key, bool interpretersOnly) {
        for (const Use& use : usesOf(table, key)) {
            if (interpretersOnly && !interpreter[use.process]) {
                continue;
            }
            if (best == nullptr || rank(use.use) > rank(best->use)) {
                best = &use;
            }
        }
    };
    consider(byId, id, false);
    if (!kernelPath.empty() && (best == nullptr || best->use != FileUse::Runs)) {
        consider(byName, kernelPath, false);
        // What an interpreter holds open is its program's code or data.
        if (best == nullptr) {
            readInterpreterDescriptors();
            consider(byDescriptor, kernelPath, true);
        }
        if (withDescriptors && best == nullptr) {
            readDescriptors();
            consider(byDescriptor, kernelPath, false);
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    return describe(*best, &id);
}

FileUser ProcessTable::describe(const Use& found, const FileId* id) const {
    FileUser user = users[found.process];
    user.use = found.use;
    const std::string entry = procRoot + "/" + std::to_string(user.pid);
    if (user.use == FileUse::Maps && found.mapped != nullptr) {
        const std::string exe = entry + "/" + kExeLink;
        const std::string program = readLink(AT_FDCWD, exe.c_str());
        struct stat status;
        if (withoutDeletedSuffix(program) == *found.mapped) {
            user.use = FileUse::Runs;
        } else if (program.empty() && id != nullptr && ::stat(exe.c_str(), &status) == 0 &&
                   FileId{status.st_dev, status.st_ino} == *id) {
            // A name too long for a link's text (beyond PATH_MAX): the
            // program is the file asked about, whose mount was just looked
            // at, so its identity can be asked for.
            user.use = FileUse::Runs;
        }
    }
    std::string buffer;
    std::string_view comm;
    const std::string path = entry + "/comm";
    if (readWhole(AT_FDCWD, path.c_str(), buffer, comm)) {
        while (!comm.empty() && comm.back() == '\n') {
            comm.remove_suffix(1);
        }
        user.command.assign(comm);
    }
    return user;
}

std::vector<std::pair<std::string, FileUser>> ProcessTable::findUsersBelow(
    std::string_view kernelDirectory) {
    std::string prefix(kernelDirectory);
    if (prefix.empty() || prefix.back() != '/') {
        prefix += '/';
    }
    placeCode(prefix);
    // One entry per file, the weightiest use of it.
    std::map<std::string_view, const Use*> best;
    for (const auto& [name, uses] : byName) {
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
            const Use*& kept = best[name];
            for (const Use& use : uses) {
                if (kept == nullptr || rank(use.use) > rank(kept->use)) {
                    kept = &use;
                }
            }
        }
    }
    std::vector<std::pair<std::string, FileUser>> found;
    found.reserve(best.size());
    for (const auto& [name, use] : best) {
        found.emplace_back(std::string(name), describe(*use));
    }
    return found;
}

std::vector<FileUser> ProcessTable::runnersOf(FileId id) const {
    std::vector<FileUser> runners;
    std::unordered_set<std::size_t> seen;
    for (const Use& use : usesOf(byId, id)) {
        if (use.mapped == nullptr || seen.contains(use.process)) {
            continue;
        }
        if (FileUser user = describe(use, &id); user.use == FileUse::Runs) {
            seen.insert(use.process);
            runners.push_back(std::move(user));
        }
    }
    return runners;
}

std::size_t countProcesses(const std::string& procRoot) {
    DirectoryStream dir(opendir(procRoot.c_str()));
    std::size_t count = 0;
    while (dir) {
        const dirent64* entry = readdir64(dir.get());
        if (entry == nullptr) {
            break;
        }
        count += isProcessEntry(entry->d_name) ? 1 : 0;
    }
    return count;
}

int countProcessesRunning(std::wstring_view path) {
    // No process is left out: this one counts when it runs the file.
    constexpr pid_t kNoProcess = 0;
    const ProcessTable table = ProcessTable::snapshot(kProcRoot, kNoProcess);
    if (!table.readable()) {
        return -1;
    }
    struct stat info;
    if (::stat(pathToNative(path).c_str(), &info) != 0) {
        return 0;
    }
    return static_cast<int>(table.runnersOf(ProcessTable::FileId{info.st_dev, info.st_ino}).size());
}

bool isOwnExecutable(std::wstring_view path) {
    return isSameFile(pathToNative(path), exeLinkOf(kProcRoot, ownEntryName()));
}

bool isSameFile(const std::string& a, const std::string& b) {
    struct stat first;
    if (stat(a.c_str(), &first) != 0) {
        return false;
    }
    struct stat second;
    if (stat(b.c_str(), &second) != 0) {
        return false;
    }
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace uninstall
