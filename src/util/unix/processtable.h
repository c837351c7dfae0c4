// SPDX-License-Identifier: MIT
// The process table: which processes use a given file, read from /proc.
//
// A file is in use when a process other than this one executes it (directly
// or through the dynamic loader), maps it (a shared library, a mapped data
// file), or holds it open on a descriptor or names it as its script (an
// interpreter running it). Files are compared by identity (device and inode),
// and by the name the kernel gives the mapping: a daemon still running a
// binary that an upgrade replaced maps a deleted inode under the logged name.
//
// The table is read from each process's "maps", "fd" links, "cmdline" and
// "comm", never by stat() through its links: a link's target may sit on a
// hung network or FUSE mount, and following it would stall the whole run.
// Processes the table does not show are not seen: other users' processes
// when not the superuser (their maps and descriptors are closed to us), and
// processes of another PID namespace.
//
// countProcessesRunning, isOwnExecutable and isSameFile answer the
// questions of the interface about one file: how many processes run it
// (read from the same table), and whether it is this process's own program.
//
// Paths come in wide and are converted strictly (pathToNative) for the system
// calls: an unconvertible path raises FatalError naming it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "util/unix/procfiles.h"

namespace uninstall {

class MountTable;
struct NamedCode;

// The default process table.
inline constexpr const char* kProcRoot = "/proc";

// How a process uses a file.
enum class FileUse {
    Runs,   // its executable, or the script an interpreter runs
    Maps,   // a mapping: a library, a program the loader started, data
    Opens,  // held open on a descriptor
};

struct FileUser {
    pid_t pid;
    FileUse use;
    std::string command;  // the process's name, as "comm" gives it when found
};

// One scan of a process table, leaving out the calling process.
class ProcessTable {
  public:
    struct FileId {
        dev_t device;
        ino_t inode;
        bool operator==(const FileId&) const = default;
    };

    // Reads every numeric entry of `procRoot` but the one of `self`. A table
    // that cannot be opened gives a snapshot that is not readable().
    static ProcessTable snapshot(const std::string& procRoot = kProcRoot, pid_t self = ::getpid());
    ProcessTable();
    ~ProcessTable();
    ProcessTable(ProcessTable&&) noexcept;
    ProcessTable& operator=(ProcessTable&&) noexcept;

    // Whether the table could be opened.
    bool readable() const { return tableReadable; }

    // The first process using the file with identity `id`, or (descriptors,
    // replaced files) the name `kernelPath` that the kernel gives it:
    // absolute, symbolic links resolved. `kernelPath` may be empty.
    // A process whose program is an interpreter (see interpreters.h) uses
    // the code its command line names, found by identity once placed as the
    // process's own lookup would place it and only when the process could
    // read it (see processview.h); placing it never enters a mount other
    // than those of the files asked about (by `kernelPath`) and the mounts
    // on the way to them. It also uses every file it holds open. Other
    // processes' descriptors count only when `withDescriptors` (the
    // caller's file is a script that an interpreter may hold open); the
    // first such question reads every process's descriptor links, once per
    // snapshot.
    std::optional<FileUser> findUser(FileId id, std::string_view kernelPath, bool withDescriptors);

    // The files below the directory the kernel names `kernelDirectory` that
    // processes execute, map or run as code their command line names, each
    // once with the weightiest use, in name order. By name only: a file
    // reached through a bind mount elsewhere has another name and is not
    // found.
    std::vector<std::pair<std::string, FileUser>> findUsersBelow(std::string_view kernelDirectory);

    // Reads every process's descriptor links, once per snapshot; findUser
    // does when it first needs them.
    void readDescriptors();
    bool descriptorsKnown() const { return descriptorsRead; }
    // How many processes the table holds.
    std::size_t processCount() const { return users.size(); }

    // Every process whose program (its executable, as its maps and its
    // "exe" link name it) is the file with identity `id`, once each.
    std::vector<FileUser> runnersOf(FileId id) const;

  private:
    struct IdHash {
        std::size_t operator()(const FileId& id) const noexcept {
            return std::hash<unsigned long long>()(id.inode * 0x9E3779B97F4A7C15ull ^ id.device);
        }
    };
    struct Use {
        std::size_t process;  // index into `users`
        FileUse use;
        // The mapping's name, a key of byName, for the question whether it
        // is the process's executable; null for other uses.
        const std::string* mapped = nullptr;
    };
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const noexcept {
            return std::hash<std::string_view>()(name);
        }
    };
    using UsesByName = std::unordered_map<std::string, std::vector<Use>, NameHash, std::equal_to<>>;
    // An interpreter's process and the code its command line names, placed
    // when a file is first asked about: most processes name no file of the
    // product, and placing one looks at the file system.
    struct Candidate {
        std::size_t process;
        std::vector<NamedCode> code;
    };

    // What reading one process needs, kept from one process to the next:
    // clearing fresh memory for each would cost more than the reading.
    struct Buffers {
        std::string maps;
        std::string cmdline;
        std::vector<MappedFile> mapped;
    };
    // `entry` is the process's name in the table `table` holds open.
    void readProcess(int table, const char* entry, pid_t pid, Buffers& buffers);
    void noteId(FileId id, Use use);
    // The stored name and its uses.
    UsesByName::value_type& noteName(std::string_view name, Use use, bool descriptor);
    // Places the candidates' code that the mounts allowed for `kernelPath`
    // (none when empty) let them reach, and notes it as run.
    void placeCode(std::string_view kernelPath);
    void placeCandidate(const Candidate& candidate, bool& blockedByMount);
    // Reads the descriptors of the interpreters' processes, once.
    void readInterpreterDescriptors();
    void readDescriptorsOf(std::size_t process);
    // `id`, when known, is the identity of the file `found` is a use of.
    FileUser describe(const Use& found, const FileId* id = nullptr) const;

    std::string procRoot;
    bool tableReadable = false;
    bool descriptorsRead = false;
    std::vector<FileUser> users;
    // Hundreds of processes map the same few files (the C library, locale
    // data): each name and identity is kept once, with every use of it.
    std::unordered_map<FileId, std::vector<Use>, IdHash> byId;
    UsesByName byName;
    UsesByName byDescriptor;
    std::vector<Candidate> pending;
    std::vector<bool> interpreter;  // by process: its program is an interpreter
    bool interpreterDescriptorsRead = false;
    std::unique_ptr<MountTable> mounts;
    std::string lastPlacedDirectory;
};

// Number of process entries in the table `procRoot` (other users' and
// kernel threads included); 0 when it cannot be read. One directory read.
std::size_t countProcesses(const std::string& procRoot = kProcRoot);

// Number of processes, this one included, whose program is the file at
// `path` (compared by identity, so any name of the file counts); -1 when
// /proc cannot be opened, 0 when `path` cannot be looked up. One snapshot of
// the table per call, read as for findUser: no process's links are
// followed.
int countProcessesRunning(std::wstring_view path);

// Whether the file at `path` is this process's executable, looked up through
// /proc/<pid>/exe (by number, not through "self").
bool isOwnExecutable(std::wstring_view path);

// Whether `a` and `b` (locale-encoded) both stat() and name one file.
bool isSameFile(const std::string& a, const std::string& b);

}  // namespace uninstall
