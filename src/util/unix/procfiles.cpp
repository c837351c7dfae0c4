// SPDX-License-Identifier: MIT
#include "util/unix/procfiles.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "util/unix/handles.h"

namespace uninstall {

namespace {

// Reads small kernel-generated files through an open directory descriptor and cuts their text into
// views. readWhole fills the caller's buffer and hands out a view of it; parseMaps, splitEnded and
// the name helpers then yield further views of the text they are given, without copying. Such
// views last only until that buffer is refilled or resized, so a caller finishes with them before
// the next readWhole into it. readLink returns a string of its own.
constexpr const char* kDigits = "0123456789";

// Parses one hexadecimal or decimal field, advancing `p`; false if empty.
bool parseNumber(const char*& p, const char* end, int base, unsigned long long& value) {
    // Letters count only in lower case and with base 16: "fd:00" gives 253 and leaves `p` at the
    // ':'.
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
    // A field that ends the text yields `end`, so calls can be nested without a check between
    // them.
    while (p < end && *p == ' ') {
        ++p;
    }
    return p;
}

}  // namespace

bool isProcessEntry(const char* name) {
    const std::size_t length = std::strlen(name);
    // An empty name would pass the strspn comparison (0 == 0), hence the length test.
    return length > 0 && std::strspn(name, kDigits) == length;
}

bool readWhole(int directory, const char* name, std::string& buffer, std::string_view& text,
               bool shortReadEnds) {
    const UniqueFd fd(::openat(directory, name, O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        return false;
    }
    constexpr std::size_t kChunk = 65536;
    if (buffer.size() < kChunk) {
        buffer.resize(kChunk);
    }
    std::size_t used = 0;
    for (;;) {
        // Grows once less than 16384 bytes are free: 50000 bytes used of 65536 leave 15536, so the
        // buffer doubles to 131072.
        if (buffer.size() - used < kChunk / 4) {
            buffer.resize(buffer.size() * 2);
        }
        const std::size_t room = buffer.size() - used;
        const ssize_t n = ::read(fd.get(), buffer.data() + used, room);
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
    // Taken only after the loop, because a resize may move the bytes.
    text = std::string_view(buffer.data(), used);
    return true;
}

std::string readLink(int directory, const char* name) {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlinkat(directory, name, buffer, sizeof buffer);
    // readlinkat cuts a long target without saying so; a full buffer therefore counts as too long.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) {
        return {};
    }
    return std::string(buffer, static_cast<std::size_t>(n));
}

std::string_view withoutDeletedSuffix(std::string_view name) {
    // Strictly longer, so that a name consisting of the suffix alone does not become empty.
    if (name.size() > kDeletedSuffix.size() && name.ends_with(kDeletedSuffix)) {
        name.remove_suffix(kDeletedSuffix.size());
    }
    return name;
}

void parseMaps(std::string_view maps, std::vector<MappedFile>& files) {
    files.clear();
    const char* p = maps.data();
    const char* const end = p + maps.size();
    while (p < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', end - p));
        if (lineEnd == nullptr) {
            lineEnd = end;
        }
        const char* perms = skipField(p, lineEnd);
        const bool executable = lineEnd - perms > 2 && perms[2] == 'x';
        // In "7f00-7f20 r-xp 00001000 08:01 42   /lib/a.so", `perms` stands at "r-xp" and two more
        // skips bring `q` to "08:01".
        const char* q = skipField(skipField(perms, lineEnd), lineEnd);
        unsigned long long major;
        unsigned long long minor;
        unsigned long long inode;
        // Each call moves `q` on, so the order of the tests matters; a line that does not fit is
        // passed over.
        if (parseNumber(q, lineEnd, 16, major) && q < lineEnd && *q == ':' &&
            parseNumber(++q, lineEnd, 16, minor)) {
            q = skipField(q, lineEnd);
            if (parseNumber(q, lineEnd, 10, inode) && inode != 0) {
                while (q < lineEnd && *q == ' ') {
                    ++q;
                }
                const dev_t device = makedev(major, minor);
                // Only the last entry is compared: "r--p" then "r-xp" of one file make one
                // executable entry, but a file met again after another is listed twice.
                if (!files.empty() && files.back().device == device &&
                    files.back().inode == static_cast<ino_t>(inode)) {
                    files.back().executable = files.back().executable || executable;
                } else {
                    files.push_back(MappedFile{
                        device, static_cast<ino_t>(inode),
                        withoutDeletedSuffix(std::string_view(q, lineEnd - q)), executable});
                }
            }
        }
        p = lineEnd + 1;
    }
}

std::vector<std::string_view> splitEnded(std::string_view text, char end) {
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        const std::size_t at = text.find(end);
        // With ',' as `end`, "a,,b" gives "a", "" and "b", while "a," gives "a" alone because
        // nothing is left after it.
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos) {
            break;
        }
        text.remove_prefix(at + 1);
    }
    return pieces;
}

std::string_view lastName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace uninstall
