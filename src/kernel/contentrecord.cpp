// SPDX-License-Identifier: MIT
#include "kernel/contentrecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <optional>
#include <span>

#include "kernel/logger.h"
#include "kernel/rollback.h"
#include "util/exception.h"
#include "util/messages.h"
#include "util/unix/handles.h"
#include "util/unix/saferesolve.h"
#include "util/unix/xstring_md.h"

namespace uninstall {

namespace {

// A record line is blank-separated fields ended by an LF: type, role, then size and digest for a
// file or the escaped target for a link, and the path last. A plain file reads "file - 12 <digest>
// /opt/a b": the path is whatever remains, so blanks in it need no escape.
constexpr char kLineEnd = '\n';
constexpr char kSeparator = ' ';
constexpr std::string_view kConfigRole = "config";
constexpr std::string_view kPlainRole = "-";
constexpr std::size_t kReadChunk = std::size_t{1} << 16;
constexpr char kHexDigits[] = "0123456789abcdef";

struct TypeWord {
    RecordedType type;
    std::string_view word;
};
// Serves both directions: wordOf() writes from it and parseLine() reads from it, so a type added
// here is known to both.
constexpr TypeWord kTypeWords[] = {
    {RecordedType::File, "file"},
    {RecordedType::Link, "link"},
    {RecordedType::Directory, "directory"},
    {RecordedType::Other, "other"},
    {RecordedType::Own, "own"},
    {RecordedType::Unrecorded, "none"},
};

std::string_view wordOf(RecordedType type) {
    for (const TypeWord& entry : kTypeWords) {
        if (entry.type == type) {
            return entry.word;
        }
    }
    // Reached only for a type with no row in the table. The line would then begin with a blank,
    // which takeField() refuses when it is read back.
    return {};
}

// The blank and the LF would end a field or a line, and the backslash would look like the start of
// an escape. The parameter is unsigned so that bytes from 0x80 up, such as those of UTF-8, compare
// above the blank and stay as they are.
bool escaped(unsigned char c) {
    return c == '\\' || c <= ' ' || c == 0x7f;
}

void appendEscaped(std::string& out, std::string_view bytes) {
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (escaped(u)) {
            out += "\\x";
            // High half first: a blank (0x20) becomes \x20, an LF (0x0a) becomes \x0a.
            out.push_back(kHexDigits[u >> 4]);
            out.push_back(kHexDigits[u & 0x0f]);
        } else {
            out.push_back(c);
        }
    }
}

// The bytes `text` spells by appendEscaped's rule, or false when it breaks
// the rule (a raw byte that must be escaped, a broken escape).
bool unescape(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (u != '\\') {
            if (escaped(u)) {
                return false;
            }
            out.push_back(text[i]);
            continue;
        }
        // An escape is four characters, so the second digit at i + 3 must still lie inside the
        // text: "\x2" alone has size 3 and is refused.
        if (i + 3 >= text.size() || text[i + 1] != 'x') {
            return false;
        }
        const int high = hexDigitValue(text[i + 2]);
        const int low = hexDigitValue(text[i + 3]);
        if (high < 0 || low < 0) {
            return false;
        }
        out.push_back(static_cast<char>(high << 4 | low));
        // Passes over the x and both digits; the loop's own step passes the backslash.
        i += 3;
    }
    return true;
}

// Splits the next blank-ended field off `rest`; false when there is none.
bool takeField(std::string_view& rest, std::string_view& field) {
    // The blank after a field is required, so a line that stops after its last fixed field, with
    // no path, fails here. A blank at position 0 would mean an empty field and is refused too.
    // `rest` is left as it was on failure.
    const std::size_t blank = rest.find(kSeparator);
    if (blank == std::string_view::npos || blank == 0) {
        return false;
    }
    field = rest.substr(0, blank);
    rest.remove_prefix(blank + 1);
    return true;
}

// The lines of a descriptor, read in chunks: a record of a million items
// is never held whole.
class LineReader {
  public:
    // The descriptor is borrowed: nothing here closes it, and reading starts at its present
    // offset.
    explicit LineReader(int fd) : fd(fd) {}

    // The next line without its LF; false at the end (a last line without
    // its LF is `cut`) or on a read error (`error`).
    bool next(std::string_view& line) {
        while (true) {
            const std::size_t end = buffer.find(kLineEnd, start);
            if (end != std::string::npos) {
                // The view points into `buffer`, so it holds only until the next call, which may
                // move or erase those bytes. Callers copy what they keep.
                line = std::string_view(buffer).substr(start, end - start);
                start = end + 1;
                return true;
            }
            // Lines already handed out are dropped before more is read, so the buffer holds no
            // more than one unfinished line and one chunk.
            buffer.erase(0, start);
            start = 0;
            const std::size_t held = buffer.size();
            buffer.resize(held + kReadChunk);
            ssize_t n;
            do {
                n = ::read(fd, buffer.data() + held, kReadChunk);
            } while (n < 0 && errno == EINTR);
            if (n < 0) {
                error = errno;
                // Takes back the room made for the chunk, so that the buffer again holds only
                // bytes really read.
                buffer.resize(held);
                return false;
            }
            buffer.resize(held + static_cast<std::size_t>(n));
            if (n == 0) {
                // Bytes left at the end belong to a line whose LF never came; input that ends in
                // an LF leaves nothing and is not cut.
                cut = !buffer.empty();
                return false;
            }
        }
    }

    int error = 0;
    bool cut = false;

  private:
    int fd;
    std::string buffer;
    std::size_t start = 0;
};

// Expects a mode read without following links, or a link would never show as one. Devices, pipes
// and sockets all become Other.
RecordedType typeOf(mode_t mode) {
    if (S_ISREG(mode)) {
        return RecordedType::File;
    }
    if (S_ISLNK(mode)) {
        return RecordedType::Link;
    }
    if (S_ISDIR(mode)) {
        return RecordedType::Directory;
    }
    return RecordedType::Other;
}

// How the item at `place` differs from `recorded`, if it does.
std::optional<ItemDifference> differenceAt(const Place& place, const RecordedItem& recorded,
                                           std::size_t position) {
    // Carries the recorded role along, since differenceReason() words a changed configuration file
    // differently.
    const auto differs = [&](Difference what, int error = 0) {
        return ItemDifference{position, what, recorded.config, error};
    };
    switch (place.reach) {
        case Reach::Gone:
            return differs(Difference::Missing);
        case Reach::Untrusted:
            // The checks refuse such a way before anything is compared.
            return differs(Difference::Unreadable, EACCES);
        case Reach::Failed:
            return differs(Difference::Unreadable, place.error);
        case Reach::Found:
            break;
    }
    RecordedItem found;
    // The recorded size lets observeEntry() skip reading a file whose size already differs. -1
    // turns that shortcut off, for other types and for a size too large for the signed type.
    const std::int64_t size = recorded.type == RecordedType::File &&
                                      recorded.size <= static_cast<std::uint64_t>(INT64_MAX)
                                  ? static_cast<std::int64_t>(recorded.size)
                                  : -1;
    const int error = observeEntry(place.directory, place.name, found, size);
    // The item can vanish, or a directory on its way be replaced, after the resolver found the
    // place; that counts as missing, not as a failure.
    if (error == ENOENT || error == ENOTDIR) {
        return differs(Difference::Missing);
    }
    if (error != 0) {
        return differs(Difference::Unreadable, error);
    }
    // Compared before the contents, since size, digest and target mean something only between
    // entries of one type.
    if (found.type != recorded.type) {
        return differs(Difference::Replaced);
    }
    switch (recorded.type) {
        case RecordedType::File:
            // Size comes first because a file of another size was not read and its digest is still
            // the empty one. Recorded 10 and found 12 is a change without opening the file; 10 and
            // 10 leaves it to the digest.
            if (found.size != recorded.size || !(found.digest == recorded.digest)) {
                return differs(Difference::Changed);
            }
            break;
        case RecordedType::Link:
            if (found.linkTarget != recorded.linkTarget) {
                return differs(Difference::Changed);
            }
            break;
        // For a directory or another kind of entry, being there with the same type is all that is
        // compared.
        default:
            break;
    }
    return std::nullopt;
}

// The result starts afresh, so differences collected before the trouble are not passed on: a
// record is used whole or not at all.
RecordComparison unusable(std::wstring problem) {
    RecordComparison out;
    out.state = RecordComparison::State::Unusable;
    out.problem = std::move(problem);
    return out;
}

}  // namespace

namespace contentrecord {

std::string recordName(std::string_view logName) {
    std::string name(logName);
    name += kSuffix;
    return name;
}

// The inverse of parseLine(): both must change together, field for field. Only a link's target is
// escaped; the path is written as it is.
void appendLine(std::string& out, const RecordedItem& item) {
    out += wordOf(item.type);
    out.push_back(kSeparator);
    out += item.config ? kConfigRole : kPlainRole;
    out.push_back(kSeparator);
    if (item.type == RecordedType::File) {
        out += std::to_string(item.size);
        out.push_back(kSeparator);
        out += item.digest.hex();
        out.push_back(kSeparator);
    } else if (item.type == RecordedType::Link) {
        appendEscaped(out, item.linkTarget);
        out.push_back(kSeparator);
    }
    out += item.path;
    out.push_back(kLineEnd);
}

// On false `item` may be partly filled and must not be used.
bool parseLine(std::string_view line, RecordedItem& item) {
    std::string_view rest = line;
    std::string_view word;
    std::string_view role;
    if (!takeField(rest, word) || !takeField(rest, role)) {
        return false;
    }
    bool known = false;
    for (const TypeWord& entry : kTypeWords) {
        if (entry.word == word) {
            item.type = entry.type;
            known = true;
        }
    }
    if (!known || (role != kConfigRole && role != kPlainRole)) {
        return false;
    }
    item.config = role == kConfigRole;
    // The caller reuses one item for every line, so values of the line before must not linger in a
    // type that has no such fields.
    item.size = 0;
    item.digest = {};
    item.linkTarget.clear();
    if (item.type == RecordedType::File) {
        std::string_view size;
        std::string_view digest;
        if (!takeField(rest, size) || !takeField(rest, digest)) {
            return false;
        }
        const auto [end, error] =
            std::from_chars(size.data(), size.data() + size.size(), item.size);
        const std::optional<Sha256Digest> parsed = Sha256Digest::fromHex(digest);
        // The number must fill its field: "12x" parses as 12 but stops at the x, and a value too
        // large for the type sets `error`; both are refused.
        if (error != std::errc() || end != size.data() + size.size() || !parsed) {
            return false;
        }
        item.digest = *parsed;
    } else if (item.type == RecordedType::Link) {
        std::string_view target;
        if (!takeField(rest, target) || !unescape(target, item.linkTarget)) {
            return false;
        }
    }
    if (rest.empty()) {
        return false;
    }
    item.path.assign(rest);
    return true;
}

}  // namespace contentrecord

// Returns 0 or an errno. Sets type, size, digest and link target, and leaves the path and role
// alone. A negative `recordedSize` means there is no size to compare with, so a regular file is
// read whatever its size.
int observeEntry(int directory, const char* name, RecordedItem& item, std::int64_t recordedSize) {
    struct stat status;
    if (::fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    item.type = typeOf(status.st_mode);
    item.size = 0;
    item.digest = {};
    item.linkTarget.clear();
    if (item.type == RecordedType::Link) {
        // One byte more than the reported length, because readlinkat() cuts a long target
        // silently: only a result shorter than the buffer proves it whole. An 11-byte target gets
        // 12 bytes and returns 11. If it has grown and fills all 12, the buffer doubles to 24 and
        // the link is read again. Where the size is given as 0, 65 bytes are the first try.
        std::string target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 64) + 1,
                           '\0');
        while (true) {
            const ssize_t n = ::readlinkat(directory, name, target.data(), target.size());
            if (n < 0) {
                return errno;
            }
            if (static_cast<std::size_t>(n) < target.size()) {
                target.resize(static_cast<std::size_t>(n));
                break;
            }
            target.resize(target.size() * 2);
        }
        item.linkTarget = std::move(target);
        return 0;
    }
    if (item.type != RecordedType::File) {
        return 0;
    }
    item.size = static_cast<std::uint64_t>(status.st_size);
    // The size found is already set and the digest stays empty, which is enough for the caller to
    // see a change.
    if (recordedSize >= 0 && status.st_size != recordedSize) {
        return 0;
    }
    // Nothing to read: an empty file holds what any empty file holds.
    if (recordedSize == 0) {
        item.digest = digestOf(std::string_view());
        return 0;
    }
    // Opened without following a link and checked to be what was examined:
    // an entry swapped in meanwhile is read as what it now is.
    const UniqueFd file(
        ::openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened;
    if (!file.valid()) {
        // With O_NOFOLLOW, ELOOP means the name is now a symbolic link, though a regular file was
        // examined a moment ago. EAGAIN tells of that change, where ELOOP would speak of a loop of
        // links.
        return errno == ELOOP ? EAGAIN : errno;
    }
    if (::fstat(file.get(), &opened) != 0) {
        return errno;
    }
    // Device and inode together identify a file. O_NONBLOCK above keeps the open from waiting on a
    // pipe put in its place, and this test then turns it away.
    if (!S_ISREG(opened.st_mode) || opened.st_dev != status.st_dev ||
        opened.st_ino != status.st_ino) {
        return EAGAIN;
    }
    return digestOf(file.get(), item.digest, item.size);
}

RecordComparison compareWithRecord(const Logger& logger, int fd, const StartDirectory* start,
                                   TrustedResolver& resolver) {
    LineReader reader(fd);
    std::string_view line;
    if (!reader.next(line) || line != contentrecord::kSignature) {
        if (reader.error != 0) {
            return unusable(systemReason(reader.error));
        }
        return unusable(loadMessage(msg::RecordUnknownVersion));
    }
    RecordComparison out;
    out.state = RecordComparison::State::Used;
    const std::span<const LogItem> items = logger.getItems();
    RecordedItem recorded;
    // Line numbers as an editor counts them: the signature is line 1.
    int lineNumber = 1;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Held at INT_MAX, since the messages take an int.
        lineNumber = i < static_cast<std::size_t>(INT_MAX - 1) ? static_cast<int>(i) + 2 : INT_MAX;
        if (!reader.next(line)) {
            if (reader.error != 0) {
                return unusable(systemReason(reader.error));
            }
            return unusable(formatMessage(
                reader.cut ? msg::RecordLineMalformed : msg::RecordDoesNotMatch, lineNumber));
        }
        if (!contentrecord::parseLine(line, recorded)) {
            return unusable(formatMessage(msg::RecordLineMalformed, lineNumber));
        }
        const LogItem& item = items[i];
        std::string loggedPath;
        try {
            loggedPath = pathToNative(item.path, NameForm::Utf8);
        } catch (const Exception&) {
            // A path with no UTF-8 form was never written by a record's
            // writer.
        }
        // `loggedPath` is still empty when the conversion threw, and a parsed path is never empty,
        // so such an item ends up here as a mismatch.
        if (loggedPath != recorded.path) {
            return unusable(formatMessage(msg::RecordDoesNotMatch, lineNumber));
        }
        // Skipped only after the paths were compared, so these lines still prove that the record
        // follows the log's order.
        if (recorded.type == RecordedType::Own || recorded.type == RecordedType::Unrecorded ||
            (item.kind != KindFile && item.kind != KindDirectory &&
             item.kind != KindRecursiveDirectory)) {
            continue;
        }
        std::string nativePath;
        try {
            nativePath = itemNativePath(item, start);
        } catch (const Exception&) {
            // The checks report a name that cannot be written.
            continue;
        }
        // The index i goes into the difference as its position, which leads back to the item in
        // the log.
        if (std::optional<ItemDifference> difference =
                differenceAt(resolver.locate(nativePath), recorded, i)) {
            out.differences.push_back(*difference);
        }
    }
    // Nothing may follow the last item: a record of another log would
    // otherwise pass for this one's.
    if (reader.next(line) || reader.cut) {
        return unusable(formatMessage(msg::RecordDoesNotMatch, lineNumber + 1));
    }
    // Looked at last: next() also returns false on a read error, which must not pass for a clean
    // end of the record.
    if (reader.error != 0) {
        return unusable(systemReason(reader.error));
    }
    return out;
}

std::wstring differenceReason(const ItemDifference& difference) {
    switch (difference.what) {
        case Difference::Missing:
            return loadMessage(msg::MissingSince);
        case Difference::Changed:
            return loadMessage(difference.config ? msg::ConfigChangedSince : msg::ChangedSince);
        case Difference::Replaced:
            return loadMessage(msg::ReplacedSince);
        case Difference::Unreadable:
            break;
    }
    // Only unreadable items carry an errno: the resolver's, observeEntry()'s, or EACCES for a way
    // that is not trusted.
    return formatMessage(msg::NotComparable, systemReason(difference.error));
}

}  // namespace uninstall
