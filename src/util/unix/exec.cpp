// SPDX-License-Identifier: MIT
// The process table: which processes use a given file.
#include "util/unix/exec.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_set>

#include "util/assertions.h"
#include "util/exception.h"
#include "util/unix/filesys.h"
#include "util/unix/handles.h"
#include "util/unix/xstring_md.h"

namespace uninstall {

namespace {

constexpr const AssertionSite& kPidFormat = assertion::PidFormat;

constexpr const char* kDigits = "0123456789";
constexpr const char* kExeLink = "exe";
// What the kernel appends to the name of a file unlinked since it was opened
// or mapped.
constexpr std::string_view kDeletedSuffix = " (deleted)";

// Process entries are the ones named by digits only; "self", "thread-self"
// and the kernel's files are not processes of their own.
bool isProcessEntry(const char* name) {
    const std::size_t length = std::strlen(name);
    return length > 0 && std::strspn(name, kDigits) == length;
}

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

// The whole of a (small, generated) file, read into `buffer`, which keeps
// its size from one call to the next: hundreds of processes' files are read
// per pass, and clearing fresh memory for each would cost more than the
// reading. False if the file cannot be opened.
bool readWhole(int directory, const char* name, std::string& buffer, std::string_view& text,
               bool shortReadEnds = false) {
    const int fd = ::openat(directory, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    constexpr std::size_t kChunk = 65536;
    if (buffer.size() < kChunk) {
        buffer.resize(kChunk);
    }
    std::size_t used = 0;
    for (;;) {
        if (buffer.size() - used < kChunk / 4) {
            buffer.resize(buffer.size() * 2);
        }
        const std::size_t room = buffer.size() - used;
        const ssize_t n = ::read(fd, buffer.data() + used, room);
        if (n <= 0) {
            break;
        }
        used += static_cast<std::size_t>(n);
        // A command line fills whatever room a read offers until it ends:
        // a short read is its end, and asking again would cost a call. A
        // generated table (maps) hands out a page or so at a time.
        if (shortReadEnds && static_cast<std::size_t>(n) < room) {
            break;
        }
    }
    ::close(fd);
    text = std::string_view(buffer.data(), used);
    return true;
}

// The text of a magic link, which names its target without visiting it.
std::string readLink(int directory, const char* name) {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlinkat(directory, name, buffer, sizeof buffer);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) {
        return {};
    }
    return std::string(buffer, static_cast<std::size_t>(n));
}

std::string_view withoutDeletedSuffix(std::string_view name) {
    if (name.size() > kDeletedSuffix.size() && name.ends_with(kDeletedSuffix)) {
        name.remove_suffix(kDeletedSuffix.size());
    }
    return name;
}

// Parses one hexadecimal or decimal field, advancing `p`; false if empty.
bool parseNumber(const char*& p, const char* end, int base, unsigned long long& value) {
    value = 0;
    const char* start = p;
    for (; p < end; ++p) {
        int digit;
        if (*p >= '0' && *p <= '9') {
            digit = *p - '0';
        } else if (base == 16 && *p >= 'a' && *p <= 'f') {
            digit = *p - 'a' + 10;
        } else {
            break;
        }
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    }
    return p != start;
}

const char* skipField(const char* p, const char* end) {
    while (p < end && *p != ' ') {
        ++p;
    }
    while (p < end && *p == ' ') {
        ++p;
    }
    return p;
}

// The script an interpreter was started with: the first argument after the
// program's name that is no option. Empty when there is none.
std::string_view scriptArgument(std::string_view cmdline) {
    std::size_t start = cmdline.find('\0');
    while (start != std::string_view::npos && start + 1 < cmdline.size()) {
        ++start;
        std::size_t end = cmdline.find('\0', start);
        if (end == std::string_view::npos) {
            end = cmdline.size();
        }
        const std::string_view arg = cmdline.substr(start, end - start);
        if (!arg.empty() && arg[0] != '-') {
            return arg;
        }
        start = end;
    }
    return {};
}

// Running says the most, holding open the least: a program the loader
// started is mapped by its process but named on its command line.
int rank(FileUse use) {
    return use == FileUse::Runs ? 2 : use == FileUse::Maps ? 1 : 0;
}

}  // namespace

ProcessTable ProcessTable::snapshot(const std::string& procRoot, pid_t self) {
    ProcessTable table;
    table.procRoot = procRoot;
    DirectoryStream dir(opendir(procRoot.c_str()));
    if (!dir) {
        return table;
    }
    table.tableReadable = true;
    std::string buffer;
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
        table.readProcess(dirfd(dir.get()), entry->d_name, pid, buffer);
    }
    return table;
}

void ProcessTable::noteId(FileId id, Use use) {
    byId.emplace(id, use);
}

void ProcessTable::noteName(std::string_view name, Use use, bool descriptor) {
    (descriptor ? byDescriptor : byName).emplace(std::string(name), use);
}

void ProcessTable::readProcess(int table, const char* entry, pid_t pid, std::string& buffer) {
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
    if (!readWhole(table, file("maps"), buffer, maps) || maps.empty()) {
        return;
    }
    const std::size_t process = users.size();
    // The name is read only for a process that is found using a file.
    users.push_back(FileUser{pid, FileUse::Maps, std::string()});

    // "start-end perms offset major:minor inode   name", one mapping a line.
    // A file's mappings follow one another: each is noted once, executable
    // when any of its mappings is.
    struct Mapped {
        FileId id;
        std::string name;
        bool executable;
    };
    std::vector<Mapped> mapped;
    const char* p = maps.data();
    const char* const end = p + maps.size();
    while (p < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', end - p));
        if (lineEnd == nullptr) {
            lineEnd = end;
        }
        const char* perms = skipField(p, lineEnd);
        const bool executable = lineEnd - perms > 2 && perms[2] == 'x';
        const char* q = skipField(skipField(perms, lineEnd), lineEnd);
        unsigned long long major;
        unsigned long long minor;
        unsigned long long inode;
        if (parseNumber(q, lineEnd, 16, major) && q < lineEnd && *q == ':' &&
            parseNumber(++q, lineEnd, 16, minor)) {
            q = skipField(q, lineEnd);
            if (parseNumber(q, lineEnd, 10, inode) && inode != 0) {
                while (q < lineEnd && *q == ' ') {
                    ++q;
                }
                const FileId id{makedev(major, minor), static_cast<ino_t>(inode)};
                if (!mapped.empty() && mapped.back().id == id) {
                    mapped.back().executable = mapped.back().executable || executable;
                } else {
                    mapped.push_back(Mapped{
                        id, std::string(withoutDeletedSuffix(std::string_view(q, lineEnd - q))),
                        executable});
                }
            }
        }
        p = lineEnd + 1;
    }

    // An interpreter names its script on its command line (its descriptors
    // are read only when a script is looked for, see readDescriptors). So
    // does the dynamic loader started as a program, which maps the program
    // it names executable.
    std::string script;
    if (std::string_view cmdline; readWhole(table, file("cmdline"), buffer, cmdline, true)) {
        const std::string_view argument = scriptArgument(cmdline);
        if (!argument.empty()) {
            std::string path(argument);
            if (path[0] != '/') {
                const std::string cwd = readLink(table, file("cwd"));
                path = cwd.empty() || cwd[0] != '/' ? std::string() : cwd + "/" + path;
            }
            if (!path.empty()) {
                script = lexicallyNormal(path);
            }
        }
    }

    bool scriptMapped = false;
    for (const Mapped& file : mapped) {
        // A file named on the command line but mapped only as data (say, by
        // a viewer) is mapped, not run. Whether a mapping is the process's
        // executable is asked only of a process found using a logged file.
        const bool named = !script.empty() && file.name == script;
        scriptMapped = scriptMapped || named;
        Use use{process, named && file.executable ? FileUse::Runs : FileUse::Maps};
        if (!file.name.empty() && file.name[0] == '/') {
            // Keys of an unordered container stay where they are as it grows.
            const auto stored = byName.emplace(file.name, use);
            if (use.use == FileUse::Maps) {
                use.mapped = &stored->first;
                stored->second.mapped = use.mapped;
            }
        }
        noteId(file.id, use);
    }
    if (!script.empty() && !scriptMapped) {
        noteName(script, Use{process, FileUse::Runs}, false);
    }
}

void ProcessTable::readDescriptors() {
    if (descriptorsRead) {
        return;
    }
    descriptorsRead = true;
    for (std::size_t process = 0; process < users.size(); ++process) {
        const std::string path = procRoot + "/" + std::to_string(users[process].pid) + "/fd";
        const int fdDirectory = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DirectoryStream fds(fdDirectory >= 0 ? fdopendir(fdDirectory) : nullptr);
        if (!fds) {
            if (fdDirectory >= 0) {
                ::close(fdDirectory);
            }
            continue;
        }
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
}

std::optional<FileUser> ProcessTable::findUser(FileId id, std::string_view kernelPath,
                                               bool withDescriptors) {
    const Use* best = nullptr;
    const auto consider = [&](const auto& range) {
        for (auto it = range.first; it != range.second; ++it) {
            if (best == nullptr || rank(it->second.use) > rank(best->use)) {
                best = &it->second;
            }
        }
    };
    consider(byId.equal_range(id));
    if (!kernelPath.empty() && (best == nullptr || best->use != FileUse::Runs)) {
        const std::string key(kernelPath);
        consider(byName.equal_range(key));
        if (withDescriptors && best == nullptr) {
            readDescriptors();
            consider(byDescriptor.equal_range(key));
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    return describe(*best);
}

FileUser ProcessTable::describe(const Use& found) const {
    FileUser user = users[found.process];
    user.use = found.use;
    const std::string entry = procRoot + "/" + std::to_string(user.pid);
    if (user.use == FileUse::Maps && found.mapped != nullptr &&
        withoutDeletedSuffix(readLink(AT_FDCWD, (entry + "/" + kExeLink).c_str())) ==
            *found.mapped) {
        user.use = FileUse::Runs;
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
    std::string_view kernelDirectory) const {
    std::string prefix(kernelDirectory);
    if (prefix.empty() || prefix.back() != '/') {
        prefix += '/';
    }
    // One entry per file, the weightiest use of it.
    std::map<std::string_view, const Use*> best;
    for (const auto& [name, use] : byName) {
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
            const Use*& kept = best[name];
            if (kept == nullptr || rank(use.use) > rank(kept->use)) {
                kept = &use;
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

int ProcessTable::countUsers(std::wstring_view path) {
    if (!tableReadable) {
        return -1;
    }
    readDescriptors();
    const std::string native = pathToNative(path);
    struct stat info;
    if (stat(native.c_str(), &info) != 0) {
        return 0;
    }
    std::unordered_set<std::size_t> processes;
    const auto [idFirst, idLast] = byId.equal_range(FileId{info.st_dev, info.st_ino});
    for (auto it = idFirst; it != idLast; ++it) {
        processes.insert(it->second.process);
    }
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(native.c_str(), nullptr),
                                                         &std::free);
    if (resolved) {
        for (const auto* names : {&byName, &byDescriptor}) {
            const auto [first, last] = names->equal_range(resolved.get());
            for (auto it = first; it != last; ++it) {
                processes.insert(it->second.process);
            }
        }
    }
    return static_cast<int>(processes.size());
}

int countProcessesRunning(std::wstring_view path) {
    DirectoryStream dir(opendir(kProcRoot));
    if (!dir) {
        return -1;
    }
    const std::string native = pathToNative(path);
    int count = 0;
    while (const dirent64* entry = readdir64(dir.get())) {
        if (isProcessEntry(entry->d_name) &&
            isSameFile(native, exeLinkOf(kProcRoot, entry->d_name))) {
            ++count;
        }
    }
    return count;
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
