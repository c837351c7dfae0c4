// SPDX-License-Identifier: MIT
#include "mkinstalllog/logwriter.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/unix/handles.h"

namespace uninstall {

namespace {

// Turns install log headers and items into bytes, either as strings in memory or streamed to a
// descriptor. Both routes use the same logformat functions, so they encode alike. The stream
// collects bytes until this threshold is reached, then writes them out. Its caller must write the
// header, then the items, then call finish(), since destroying the writer does not write what is
// still buffered.
constexpr std::size_t kFlushBytes = std::size_t{1} << 20;

std::string describeErrno(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::strerror(error);
}

}  // namespace

std::string encodeInstallLogHeader(const InstallLogHeader& header, std::int64_t itemCount) {
    std::string out;
    logformat::appendHeader(out, header, itemCount);
    return out;
}

std::string encodeInstallLogItem(int kind, std::wstring_view path) {
    std::string out;
    logformat::appendItem(out, kind, path);
    return out;
}

std::string encodeInstallLog(const InstallLogHeader& header,
                             const std::vector<InstallLogEntry>& items) {
    std::string out = encodeInstallLogHeader(header, static_cast<std::int64_t>(items.size()));
    for (const InstallLogEntry& item : items) {
        logformat::appendItem(out, item.kind, item.path);
    }
    return out;
}

// Returns a phrase without a subject, which callers put after words such as "the path". Only a
// final CR is refused: "a\rb" passes, "a\r" does not. Empty text passes too.
std::string validateLogText(std::wstring_view text) {
    if (text.find(logformat::kLineEnd) != std::wstring_view::npos) {
        return "contains a line feed";
    }
    if (text.find(L'\0') != std::wstring_view::npos) {
        return "contains a zero character";
    }
    // The reader takes a CR before the line's LF for a line end written on
    // another system, and refuses the whole log: a name saved from a script
    // with CRLF line ends would make every run fail.
    if (!text.empty() && text.back() == L'\r') {
        return "ends with a carriage return";
    }
    return {};
}

InstallLogWriter::InstallLogWriter(int fd, std::string name) : fd(fd), name(std::move(name)) {
    // The size is checked after an item is appended, so the buffer can pass the threshold by one
    // line; the extra 4096 bytes usually spare a reallocation.
    buffer.reserve(kFlushBytes + 4096);
}

void InstallLogWriter::writeHeader(const InstallLogHeader& header, std::int64_t itemCount) {
    expected = itemCount;
    logformat::appendHeader(buffer, header, itemCount);
}

void InstallLogWriter::writeItem(int kind, std::wstring_view path) {
    logformat::appendItem(buffer, kind, path);
    // Reached only if appendItem did not throw, so an item with a bad kind is not counted.
    ++written;
    if (buffer.size() >= kFlushBytes) {
        flush();
    }
}

void InstallLogWriter::finish() {
    // Checked before the last flush: with 3 items announced and 2 written, this throws and the
    // buffered rest stays unwritten, though earlier flushes may have reached the descriptor.
    if (written != expected) {
        throw LogWriteError("internal error: " + std::to_string(written) + " items written, " +
                            std::to_string(expected) + " announced");
    }
    flush();
}

void InstallLogWriter::flush() {
    // writeAll returns the error number, or 0 on success.
    if (const int error = writeAll(fd, buffer); error != 0) {
        throw LogWriteError(describeErrno("cannot write", name, error));
    }
    buffer.clear();
}

}  // namespace uninstall
