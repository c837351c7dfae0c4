// SPDX-License-Identifier: MIT
#include "mkinstalllog/logwriter.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cwchar>

namespace uninstall {

namespace {

constexpr std::wstring_view kSignature = L"Install Log File, v2.2\n";
constexpr std::size_t kFlushBytes = std::size_t{1} << 20;

std::string describeErrno(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::strerror(error);
}

void appendLine(std::string& out, std::wstring_view text) {
    appendUtf32le(out, text);
    appendUtf32le(out, L"\n");
}

}  // namespace

void appendUtf32le(std::string& out, std::wstring_view text) {
    const std::size_t start = out.size();
    out.resize(start + text.size() * 4);
    char* p = out.data() + start;
    for (wchar_t c : text) {
        const auto unit = static_cast<std::uint32_t>(c);
        p[0] = static_cast<char>(unit & 0xff);
        p[1] = static_cast<char>((unit >> 8) & 0xff);
        p[2] = static_cast<char>((unit >> 16) & 0xff);
        p[3] = static_cast<char>((unit >> 24) & 0xff);
        p += 4;
    }
}

std::string encodeInstallLogHeader(const InstallLogHeader& header, std::int64_t itemCount) {
    std::string out;
    appendUtf32le(out, kSignature);
    appendLine(out, header.productName);
    appendLine(out, header.auxiliaryText);
    appendLine(out, header.hookLibrary);
    appendLine(out, header.reservedText);
    appendLine(out, std::to_wstring(header.language));
    appendLine(out, std::to_wstring(itemCount));
    return out;
}

std::string encodeInstallLogItem(int kind, std::wstring_view path) {
    if (kind < 0 || kind >= kItemKindCount) {
        throw std::out_of_range("item kind " + std::to_string(kind));
    }
    std::string out;
    out.reserve((std::wcslen(itemKeywords[kind]) + path.size() + 2) * 4);
    appendUtf32le(out, itemKeywords[kind]);
    appendUtf32le(out, L" ");
    appendLine(out, path);
    return out;
}

std::string encodeInstallLog(const InstallLogHeader& header,
                             const std::vector<InstallLogEntry>& items) {
    std::string out = encodeInstallLogHeader(header, static_cast<std::int64_t>(items.size()));
    for (const InstallLogEntry& item : items) {
        out += encodeInstallLogItem(item.kind, item.path);
    }
    return out;
}

std::string validateLogText(std::wstring_view text) {
    if (text.find(L'\n') != std::wstring_view::npos) {
        return "contains a line feed";
    }
    if (text.find(L'\0') != std::wstring_view::npos) {
        return "contains a zero character";
    }
    return {};
}

InstallLogWriter::InstallLogWriter(int fd, std::string name) : fd(fd), name(std::move(name)) {
    buffer.reserve(kFlushBytes + 4096);
}

void InstallLogWriter::writeHeader(const InstallLogHeader& header, std::int64_t itemCount) {
    expected = itemCount;
    buffer += encodeInstallLogHeader(header, itemCount);
}

void InstallLogWriter::writeItem(int kind, std::wstring_view path) {
    if (kind < 0 || kind >= kItemKindCount) {
        throw std::out_of_range("item kind " + std::to_string(kind));
    }
    appendUtf32le(buffer, itemKeywords[kind]);
    appendUtf32le(buffer, L" ");
    appendLine(buffer, path);
    ++written;
    if (buffer.size() >= kFlushBytes) {
        flush();
    }
}

void InstallLogWriter::finish() {
    if (written != expected) {
        throw LogWriteError("internal error: " + std::to_string(written) + " items written, " +
                            std::to_string(expected) + " announced");
    }
    flush();
}

void InstallLogWriter::flush() {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::write(fd, buffer.data() + done, buffer.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw LogWriteError(describeErrno("cannot write", name, errno));
        }
        done += static_cast<std::size_t>(n);
    }
    buffer.clear();
}

}  // namespace uninstall
