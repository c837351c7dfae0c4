// SPDX-License-Identifier: MIT
// File and directory objects.
//
// A File names one file by its normalised absolute path and can open it
// through one POSIX descriptor; a Directory names one directory. Both hold the
// path twice: wide (what the program shows and compares) and in the locale's
// multibyte encoding (what system calls receive). Paths are normalised once,
// at construction (normalizePath), and never change afterwards.
//
// Operations report failure by their result: 0 success / 1 failure for
// actions, 1 yes / 0 no for queries, -1 (or 0) for failed measurements.
// errno is not kept. Only construction and violated preconditions throw:
// FatalError 55 for a path the locale's encoding cannot write, Error 105
// for a relative path when the current directory cannot be found, and
// AssertionFailedError. Nothing about the file is cached: every query is a
// fresh system call. Objects are not shared between threads.
//
// The removals (File::remove, Directory::remove) walk to the entry as the
// program's removal of a logged item does (see basicfilesys.h), never by
// handing the whole path to the system.
#pragma once

#include <dirent.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "util/unix/handles.h"
#include "util/unix/xstring_md.h"

namespace uninstall {

class Directory;

// open() modes.
namespace OpenMode {
constexpr int Read = 1;           // read only
constexpr int WriteTruncate = 2;  // write, create if missing (0600), truncate
constexpr int WriteAppend = 3;    // write, create if missing (0600), append
constexpr int ReadWrite = 4;      // read and write, no create, no truncate
}  // namespace OpenMode

// seek() origins.
namespace SeekOrigin {
constexpr int Start = 1;
constexpr int Current = 2;
constexpr int End = 3;
}  // namespace SeekOrigin

// Owner permission flags of getPermissions/setPermissions.
namespace Permission {
constexpr int Read = 1;
constexpr int Write = 2;
constexpr int Execute = 4;
}  // namespace Permission

// The native path File(widePath, form) holds, written into `native`, with
// `normal` for the wide path made normal; both keep their memory from one
// call to the next, for a pass over many items. Raises as that constructor.
void nativePathInto(std::wstring_view widePath, NameForm form, std::wstring& normal,
                    std::string& native);

class AbstractFile {
  public:
    virtual ~AbstractFile() = default;

    const std::wstring& getPath() const { return path; }
    const std::string& getNativePath() const { return nativePath; }

    virtual long read(void* buffer, std::uint32_t count) = 0;
    virtual int close() = 0;

    // Part of the contract; nothing in this program calls these.
    virtual int open(int mode) = 0;
    virtual int write(const void* buffer, std::uint32_t count) = 0;
    virtual int remove() = 0;
    virtual std::int64_t tell() = 0;
    virtual int seek(int origin, std::int64_t offset) = 0;
    virtual std::int64_t size() = 0;
    virtual std::uint32_t getMode() = 0;
    virtual int setExecutableBits(unsigned mode) = 0;

  protected:
    AbstractFile() = default;

    std::wstring path;       // normalised, absolute
    std::string nativePath;  // path in the locale's encoding
};

class File : public AbstractFile {
  public:
    // `name` relative to `base` (an absolute name ignores the base).
    File(const Directory& base, std::wstring_view name);
    // A wide path, relative ones taken against the current directory.
    explicit File(std::wstring_view path);
    // A wide path whose own characters are named on disk as `form` says
    // (the wide path is the same either way).
    File(std::wstring_view path, NameForm form);
    // A path in the locale's encoding (converted with fromNative first).
    explicit File(std::string_view nativePath);
    ~File() override;

    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens for reading without ever waiting: a FIFO or a device opens at
    // once instead of blocking until a writer comes, so the caller can look
    // at what it got through getDescriptor() (fstat) before reading it. The
    // descriptor is not inherited by programs this process starts. 1 on
    // failure; opening an open file is an assertion.
    int openForInspection();
    // The descriptor of the open file, -1 when it is not open. It stays
    // owned by the File.
    int getDescriptor() const { return descriptor.get(); }
    bool isOpen() const { return descriptor.valid(); }
    // One read() call: bytes read, 0 at end of file, -1 on error.
    long read(void* buffer, std::uint32_t count) override;
    // 1 when not open or close() fails (the descriptor is then kept).
    int close() override;

    // 1 when stat() succeeds (links followed).
    virtual int exists();
    // 1 when access(W_OK) succeeds.
    int isWritable();
    // The directory holding the file. Null when the path has no '/'; a file
    // directly under "/" is an assertion.
    std::unique_ptr<Directory> getParent() const;

    // Part of the contract; nothing in this program calls these.

    // Opens with `mode`; 1 on failure. Opening an open file, or a mode
    // outside 1..4, is an assertion.
    int open(int mode) override;
    // One write() call: 0 when every byte was written, else 1.
    int write(const void* buffer, std::uint32_t count) override;
    // Removes the file, a link (not what it leads to) or an empty directory
    // (removeFileByPath); 1 when it stays or was not there.
    int remove() override;
    // Current offset, -1 on error.
    std::int64_t tell() override;
    // 1 for an origin other than 1..3 or a failed move.
    int seek(int origin, std::int64_t offset) override;
    // Size from stat(), -1 when stat() fails.
    std::int64_t size() override;
    // Type and permission bits from stat(), 0 when stat() fails.
    std::uint32_t getMode() override;
    // Permissions become 0644 plus the execute bits of `mode`.
    int setExecutableBits(unsigned mode) override;
    virtual int isDirectory();
    // Seconds since the epoch, 0 when stat() fails.
    virtual std::int64_t getModificationTime();
    // Owner's Permission flags, 0 when stat() fails.
    virtual int getPermissions();
    // Sets access and modification time; a negative time changes nothing
    // and returns 0. On an open file: assertion.
    virtual int setModificationTime(std::int64_t time);
    // 0444 for Read, 0222 for Write, 0111 for Execute, all classes alike.
    virtual int setPermissions(int flags);
    virtual int isOlderThan(std::int64_t time);
    // 1 when the mode has the regular-file bit 0x8000 and an execute bit.
    int isExecutable();

  private:
    UniqueFd descriptor;
};

class Directory {
  public:
    explicit Directory(std::wstring_view path);

    const std::wstring& getPath() const { return path; }
    const std::string& getNativePath() const { return nativePath; }

    // chdir() to the directory; 1 on failure.
    int makeCurrent();

    // Part of the contract; nothing in this program calls these.

    // 1 when stat() succeeds, whatever the type.
    int exists();
    // removeDirectoryTree(nativePath, recursive): 0 success, 1 failure.
    int remove(int recursive);

  private:
    std::wstring path;
    std::string nativePath;
};

}  // namespace uninstall
