// SPDX-License-Identifier: MIT
// Path normalisation and the executable's own path.
#include "util/unix/filesys.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "util/exception.h"
#include "util/file.h"
#include "util/messages.h"
#include "util/unix/handles.h"
#include "util/unix/xstring_md.h"
#include "util/xstring.h"

namespace uninstall {

namespace {

// readlink() buffer for the executable's own path; the text keeps at most one
// byte less so that it always fits with its terminator.
constexpr std::size_t kExecutablePathBuffer = 4096;

constexpr std::wstring_view kHomeRoot = L"/home/";

std::wstring currentDirectory() {
    MallocPtr<char> cwd(::getcwd(nullptr, 0));
    if (!cwd) {
        throw Error(msg::NoCurrentDirectory);
    }
    return pathFromNative(cwd.get());
}

// Resolves ".", ".." and runs of '/' in an absolute path, in place. Every
// component moves left or stays, so the text is compacted within its own
// buffer: one pass, no allocation. A logged product can hold a million items
// and each one passes through here.
template <class Char>
void collapseInPlace(std::basic_string<Char>& s) {
    constexpr Char kSlash = '/';
    constexpr Char kDot = '.';
    if (s.empty() || s[0] != kSlash) {
        s.insert(s.begin(), kSlash);
    }
    const std::size_t n = s.size();
    const bool keepTrailing = n >= 2 && s[n - 1] == kSlash && s[n - 2] == kSlash;
    Char* const text = s.data();
    std::size_t w = 0;  // end of the output "/c1/c2..."
    std::size_t r = 0;
    while (true) {
        while (r < n && text[r] == kSlash) {
            ++r;
        }
        if (r == n) {
            break;
        }
        std::size_t e = r;
        while (e < n && text[e] != kSlash) {
            ++e;
        }
        const std::size_t len = e - r;
        if (len == 1 && text[r] == kDot) {
            // dropped
        } else if (len == 2 && text[r] == kDot && text[r + 1] == kDot) {
            while (w > 0 && text[--w] != kSlash) {
            }
        } else {
            // w < r here: at least the separator before this piece has not
            // been written over, so the move only goes leftwards.
            text[w++] = kSlash;
            std::char_traits<Char>::move(text + w, text + r, len);
            w += len;
        }
        r = e;
    }
    if (w == 0) {
        s.resize(1);  // s[0] is still the leading '/'
        return;
    }
    if (keepTrailing) {
        text[w++] = kSlash;
    }
    s.resize(w);
}

// Home expansion and the current directory for a text that is not yet
// absolute; the result is built with a single allocation.
std::wstring makeAbsolute(std::wstring_view text) {
    std::wstring head;
    std::wstring_view rest = text;
    if (text.size() > 1 && text[0] == L'~') {
        if (text[1] == L'/') {
            const char* home = std::getenv("HOME");
            head = home ? pathFromNative(home) : std::wstring(L".");
        } else {
            head = kHomeRoot;
        }
        rest = text.substr(1);
    }
    const wchar_t first = !head.empty() ? head[0] : (rest.empty() ? L'\0' : rest[0]);
    std::wstring cwd;
    bool separator = false;
    if (first != L'/') {
        cwd = currentDirectory();
        separator = !cwd.empty() && cwd.back() != L'/';
    }
    std::wstring result;
    result.reserve(cwd.size() + 1 + head.size() + rest.size());
    result += cwd;
    if (separator) {
        result += L'/';
    }
    result += head;
    result += rest;
    return result;
}

std::wstring canonicalizeOwned(std::wstring text) {
    if (text.empty() || text[0] != L'/') {
        text = makeAbsolute(text);
    }
    collapseInPlace(text);
    return text;
}

}  // namespace

std::wstring canonicalizePath(std::wstring_view text) {
    if (!text.empty() && text[0] == L'/') {
        std::wstring copy(text);
        collapseInPlace(copy);
        return copy;
    }
    std::wstring absolute = makeAbsolute(text);
    collapseInPlace(absolute);
    return absolute;
}

std::wstring normalizePath(std::wstring_view text, const Directory* base) {
    const std::wstring_view trimmed = trimmedOfBlanks(text);
    if (base == nullptr || (!trimmed.empty() && trimmed[0] == L'/')) {
        return canonicalizePath(trimmed);
    }
    const std::wstring& basePath = base->getPath();
    const bool separator = basePath.empty() || basePath.back() != L'/';
    std::wstring joined;
    joined.reserve(basePath.size() + 1 + trimmed.size());
    joined += basePath;
    if (separator) {
        joined += L'/';
    }
    joined += trimmed;
    return canonicalizeOwned(std::move(joined));
}

void normalizePathInto(std::wstring_view text, std::wstring& out) {
    const std::wstring_view trimmed = trimmedOfBlanks(text);
    if (trimmed.empty() || trimmed[0] != L'/') {
        out = normalizePath(trimmed);
        return;
    }
    out.assign(trimmed);
    collapseInPlace(out);
}

std::string nativePathFrom(std::wstring_view text, std::string_view currentDirectory,
                           NameForm form) {
    const std::wstring_view trimmed = trimmedOfBlanks(text);
    // The same steps as makeAbsolute, on bytes: only the text's own
    // characters are converted, the directories it starts from are taken as
    // the system gave them.
    std::string head;
    std::wstring_view rest = trimmed;
    if (trimmed.size() > 1 && trimmed[0] == L'~') {
        if (trimmed[1] == L'/') {
            const char* home = std::getenv("HOME");
            head = home ? home : ".";
        } else {
            head = "/home/";
        }
        rest = trimmed.substr(1);
    }
    const bool absolute = !head.empty() ? head[0] == '/' : !rest.empty() && rest[0] == L'/';
    std::string path;
    if (!absolute) {
        path = currentDirectory;
        if (path.empty() || path.back() != '/') {
            path += '/';
        }
    }
    path += head;
    path += pathToNative(rest, form);
    collapseInPlace(path);
    return path;
}

std::string nativePathFrom(std::wstring_view text, NameForm form) {
    const std::wstring_view trimmed = trimmedOfBlanks(text);
    if (!trimmed.empty() && trimmed[0] == L'/') {
        return nativePathFrom(trimmed, std::string_view(), form);
    }
    MallocPtr<char> cwd(::getcwd(nullptr, 0));
    if (!cwd) {
        throw Error(msg::NoCurrentDirectory);
    }
    return nativePathFrom(trimmed, cwd.get(), form);
}

std::string lexicallyNormal(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t next = path.find('/', i);
        if (next == std::string_view::npos) {
            next = path.size();
        }
        const std::string_view part = path.substr(i, next - i);
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = next + 1;
    }
    std::string out;
    for (std::string_view part : parts) {
        out += '/';
        out += part;
    }
    return out.empty() ? std::string("/") : out;
}

std::string withoutTrailingSlashes(std::string_view nativePath) {
    std::string path(nativePath);
    dropTrailingSlashes(path);
    return path;
}

void dropTrailingSlashes(std::string& nativePath) {
    std::size_t end = nativePath.size();
    while (end > 1 && nativePath[end - 1] == '/') {
        --end;
    }
    nativePath.resize(end);
}

std::optional<std::string> pathOfDescriptor(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer || buffer[0] != '/') {
        return std::nullopt;
    }
    return std::string(buffer, static_cast<std::size_t>(n));
}

std::unique_ptr<File> getExecutableFile() {
    char buffer[kExecutablePathBuffer];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length < 0) {
        return nullptr;
    }
    const std::size_t kept = std::min(static_cast<std::size_t>(length), kExecutablePathBuffer - 1);
    return std::make_unique<File>(std::string_view(buffer, kept));
}

}  // namespace uninstall
