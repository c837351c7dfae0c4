// SPDX-License-Identifier: MIT
// The process table: which processes run a given file, read from /proc.
//
// Files are compared by identity (device and inode of what stat() finds,
// links followed), never by name: a hard link, a symbolic link and any
// spelling of a path all name the same file. A process counts when its
// numeric /proc entry's "exe" link leads to that file; entries that cannot be
// examined (other users' processes when not the superuser, kernel threads,
// processes that just ended) do not count. Nothing is cached between calls.
//
// ProcessTable takes one snapshot of the table, so a check over many paths
// reads /proc once per pass instead of once per path. countProcessesRunning
// and isOwnExecutable are the single queries; both are built on the snapshot
// and so give the same answers.
//
// Paths come in wide and are converted strictly (toNative) for the system
// calls: an unconvertible path raises FatalError 55.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace uninstall {

// The default process table.
inline constexpr const char* kProcRoot = "/proc";

// One scan of a process table.
class ProcessTable {
  public:
    // Reads every numeric entry of `procRoot` and notes the identity of its
    // "exe" target, and separately that of procRoot/<own pid>/exe. A table
    // that cannot be opened gives a snapshot that is not readable().
    // Raises AssertionFailedError ("src/util/unix/exec", code 266) if the own
    // process id does not format.
    static ProcessTable snapshot(const std::string& procRoot = kProcRoot);

    // Whether the table could be opened.
    bool readable() const { return tableReadable; }

    // The number of processes whose executable is the file at `path`; -1 when
    // the table was not readable, 0 when `path` cannot be stat()ed.
    int countRunning(std::wstring_view path) const;
    // The same for a file whose status the caller already has (from stat(),
    // or from lstat() of an entry that is no symbolic link): a pass over
    // many paths then asks the kernel once per path, not twice.
    int countRunning(const struct stat& status) const;

    // Whether the file at `path` is the calling process's own executable.
    bool isOwn(std::wstring_view path) const;
    bool isOwn(const struct stat& status) const;

  private:
    struct FileId {
        dev_t device;
        ino_t inode;
        bool operator==(const FileId&) const = default;
    };

    bool tableReadable = false;
    std::vector<FileId> executables;
    bool ownKnown = false;
    FileId own{};
};

// Number of processes running the file at `path`; -1 when /proc cannot be
// opened. One scan of /proc per call.
int countProcessesRunning(std::wstring_view path);

// Whether the file at `path` is this process's executable, looked up through
// /proc/<pid>/exe (by number, not through "self").
bool isOwnExecutable(std::wstring_view path);

// Whether `a` and `b` (locale-encoded) both stat() and name one file.
bool isSameFile(const std::string& a, const std::string& b);

}  // namespace uninstall
