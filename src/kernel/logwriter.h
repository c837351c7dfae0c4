// SPDX-License-Identifier: MIT
// Writing install logs: the encoder that turns a header and items into the
// on-disk byte image, a buffered writer for logs too large to build in
// memory, and the walk over a product directory that yields its entries in
// removal order.
//
// This is the installer's side of the format that Logger::load reads; the
// uninstaller itself never writes a log. The mkinstalllog tool, the tests,
// the benchmarks and the fuzz corpus generator share it.
//
// Failures are reported by throwing LogWriteError (a std::runtime_error)
// whose text names the path and the cause; nothing here uses the message
// catalogue.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/logger.h"

namespace uninstall {

class LogWriteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Header lines 2 to 6 of a log. An empty auxiliary text, hook library or
// reserved text is read back as absent; an empty product name stays a
// present, empty name.
struct InstallLogHeader {
    std::wstring productName;
    std::wstring auxiliaryText;
    std::wstring hookLibrary;
    std::wstring reservedText;
    int language = 1;  // 1 = the reader's locale, 2..10 a fixed language
};

// Appends the UTF-32LE image of `text` to `out`.
void appendUtf32le(std::string& out, std::wstring_view text);

// The signature and header lines, then the item count line, as bytes. The
// text is written as given: validateLogText is the caller's check.
std::string encodeInstallLogHeader(const InstallLogHeader& header, std::int64_t itemCount);

// One item line, "keyword path" and LF, as bytes. A kind outside 0..5 throws
// std::out_of_range.
std::string encodeInstallLogItem(int kind, std::wstring_view path);

// An item to write: its kind (0..5) and path, owned.
struct InstallLogEntry {
    int kind;
    std::wstring path;
};

// A whole log: header, count and every item line in order.
std::string encodeInstallLog(const InstallLogHeader& header,
                             const std::vector<InstallLogEntry>& items);

// Empty when `text` can stand in a log line, else why not (it holds a line
// feed, or a zero character that would end the reader's text).
std::string validateLogText(std::wstring_view text);

// Streams a log to a file descriptor through a buffer, so that a million
// items cost a few large writes. The count goes into the header, so it must
// be known before the first item; finish() checks that it was kept.
class InstallLogWriter {
  public:
    // Writes to `fd` (not owned); `name` only labels error texts.
    InstallLogWriter(int fd, std::string name);

    void writeHeader(const InstallLogHeader& header, std::int64_t itemCount);
    void writeItem(int kind, std::wstring_view path);
    // Writes what is buffered; throws when the item count differs from the
    // header's or a write fails.
    void finish();

  private:
    void flush();

    int fd;
    std::string name;
    std::string buffer;
    std::int64_t expected = 0;
    std::int64_t written = 0;
};

// One entry of a product directory, as the walk finds it.
struct TreeEntry {
    int kind;                // KindFile or KindDirectory
    std::string nativePath;  // absolute, in the locale's encoding
};

// Every entry under the directory `root` (an absolute native path without a
// trailing '/'), and `root` itself last, each entry before the directory
// that holds it: post-order, names sorted bytewise within a directory.
// Directories are logged as KindDirectory; files, symbolic links and
// anything else as KindFile. Symbolic links are never followed. The
// non-directory entries of `root` named in `lastNames` are moved to the end,
// in that order, just before `root`. Throws LogWriteError when a directory
// cannot be read.
std::vector<TreeEntry> listProductTree(const std::string& root,
                                       const std::vector<std::string>& lastNames);

}  // namespace uninstall
