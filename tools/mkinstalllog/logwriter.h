// SPDX-License-Identifier: MIT
// Writing install logs: the encoder that turns a header and items into the
// on-disk byte image, and a buffered writer for logs too large to build in
// memory.
//
// This is the installer's side of the format (kernel/logformat.h) that
// Logger::load reads; the
// uninstaller itself never writes a log, so this lives with mkinstalllog
// (its library is shared with the tests).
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

#include "kernel/logformat.h"

namespace uninstall {

class LogWriteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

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
// feed, or a zero character that would end the reader's text, or it ends
// with a carriage return, which the reader refuses as a foreign line end).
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

}  // namespace uninstall
