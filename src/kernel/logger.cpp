// SPDX-License-Identifier: MIT
#include "kernel/logger.h"

#include <sys/stat.h>

#include <bit>
#include <climits>
#include <cwchar>
#include <cwctype>
#include <utility>

#include "util/exception.h"
#include "util/file.h"
#include "util/messages.h"

namespace uninstall {

const wchar_t* const itemKeywords[kItemKindCount] = {
    L"file", L"directory", L"recursivedirectory", L"registrykey", L"ntservice", L"pathentry",
};

namespace {

constexpr AssertionSite kBadItemKind{"src/kernel/logger", 183};
constexpr AssertionSite kNoProductName{"src/kernel/logger", 647};

constexpr std::wstring_view kSignature = L"Install Log File, v2.2\n";

// Logs of this size or more are refused outright: the format counts in 32-bit
// signed integers, and no real installation comes near it.
constexpr std::int64_t kMaxLogBytes = std::int64_t{1} << 31;

static_assert(sizeof(wchar_t) == 4, "the install log is the byte image of 32-bit wide text");

// The text of the log, read completely before it is parsed (so a failing
// read is reported before any content fault) into one bulk block. The block
// then stays with the Logger as the storage of the item paths: each path is
// ended in place by a zero where its line feed was, so a million items cost
// no copy and no allocation of their own.
class LogText {
  public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // Reads `units` code units of the open `file`. False when any read does
    // not deliver exactly what was asked.
    bool read(File& file, std::size_t units);

    // Code units up to the first zero in the file, or all of them.
    std::size_t length() const { return size; }
    // The code unit at `pos` (below length()).
    wchar_t at(std::size_t pos) const { return chars[pos]; }
    // Position of the first `c` at or after `from`, or npos.
    std::size_t find(wchar_t c, std::size_t from) const;
    // The code units in [begin, end).
    std::wstring copy(std::size_t begin, std::size_t end) const {
        return std::wstring(chars + begin, end - begin);
    }
    // The code units in [begin, end), ended in place by a zero at `end`
    // (below length()): what was there is not looked at again.
    std::wstring_view terminate(std::size_t begin, std::size_t end) {
        chars[end] = L'\0';
        return std::wstring_view(chars + begin, end - begin);
    }
    // The block, for its new owner; the text stays readable through this
    // object as long as that owner keeps it.
    BulkArray<wchar_t> take() { return std::move(block); }

  private:
    // Units per read() call.
    static constexpr std::size_t kChunkUnits = std::size_t{1} << 18;  // 1 MiB

    BulkArray<wchar_t> block;
    wchar_t* chars = nullptr;
    std::size_t size = 0;
};

bool LogText::read(File& file, std::size_t units) {
    block = makeBulkArray<wchar_t>(units);
    chars = block.get();
    bool ended = false;  // a zero code unit has ended the text
    for (std::size_t done = 0; done < units;) {
        const std::size_t count = std::min(kChunkUnits, units - done);
        wchar_t* chunk = chars + done;
        // Past the end of the text the bytes are still read, to report a
        // failing read the same way wherever it happens.
        const std::uint32_t bytes = static_cast<std::uint32_t>(count * sizeof(wchar_t));
        if (file.read(chunk, bytes) != static_cast<long>(bytes)) {
            return false;
        }
        done += count;
        if (ended) {
            continue;
        }
        if constexpr (std::endian::native == std::endian::big) {
            for (std::size_t i = 0; i < count; ++i) {
                chunk[i] =
                    static_cast<wchar_t>(__builtin_bswap32(static_cast<std::uint32_t>(chunk[i])));
            }
        }
        const wchar_t* zero = std::wmemchr(chunk, L'\0', count);
        size += zero ? static_cast<std::size_t>(zero - chunk) : count;
        ended = zero != nullptr;
    }
    return true;
}

std::size_t LogText::find(wchar_t c, std::size_t from) const {
    if (from >= size) {
        return npos;
    }
    const wchar_t* hit = std::wmemchr(chars + from, c, size - from);
    return hit ? static_cast<std::size_t>(hit - chars) : npos;
}

// White space as the C library's wide scanner sees it (locale-dependent).
// Letters and digits are never white space in any locale (the classes
// exclude each other), and they make up nearly all of a log's keywords and
// numbers: they are answered without the library call.
bool isScanSpace(wchar_t c) {
    if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9')) {
        return false;
    }
    return std::iswspace(static_cast<wint_t>(c)) != 0;
}

std::size_t skipScanSpace(const LogText& text, std::size_t pos) {
    while (pos < text.length() && isScanSpace(text.at(pos))) {
        ++pos;
    }
    return pos;
}

// A decimal "%d" conversion at `pos`: leading white space (line ends too),
// an optional sign, then digits. False when no digit follows, and also when
// the number does not fit in an int: a count or language that large is a
// damaged log, not a value to wrap around.
bool scanInteger(const LogText& text, std::size_t pos, int& value) {
    pos = skipScanSpace(text, pos);
    bool negative = false;
    if (pos < text.length() && (text.at(pos) == L'+' || text.at(pos) == L'-')) {
        negative = text.at(pos) == L'-';
        ++pos;
    }
    if (pos >= text.length() || text.at(pos) < L'0' || text.at(pos) > L'9') {
        return false;
    }
    const std::int64_t limit = negative ? -std::int64_t{INT_MIN} : INT_MAX;
    std::int64_t magnitude = 0;
    for (; pos < text.length() && text.at(pos) >= L'0' && text.at(pos) <= L'9'; ++pos) {
        magnitude = magnitude * 10 + (text.at(pos) - L'0');
        if (magnitude > limit) {
            return false;
        }
    }
    value = static_cast<int>(negative ? -magnitude : magnitude);
    return true;
}

// The item kind whose keyword equals the "%ls" token at `pos` (leading white
// space skipped, the token ends at the next white space): 0..5, -1 for a
// token that is no keyword, -2 when there is no token at all.
int scanKeyword(const LogText& text, std::size_t pos) {
    const std::size_t begin = skipScanSpace(text, pos);
    if (begin >= text.length()) {
        return -2;
    }
    std::size_t end = begin;
    while (end < text.length() && !isScanSpace(text.at(end))) {
        ++end;
    }
    for (int kind = 0; kind < kItemKindCount; ++kind) {
        const std::wstring_view keyword = itemKeywords[kind];
        if (keyword.size() != end - begin) {
            continue;
        }
        std::size_t i = 0;
        while (i < keyword.size() && text.at(begin + i) == keyword[i]) {
            ++i;
        }
        if (i == keyword.size()) {
            return kind;
        }
    }
    return -1;
}

std::optional<std::wstring> presentUnlessEmpty(std::wstring text) {
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

const wchar_t* pointerOf(const std::optional<std::wstring>& text) {
    return text ? text->c_str() : nullptr;
}

// Closes the log file on every way out of load(), when load() opened it.
class CloseGuard {
  public:
    CloseGuard(File& file, bool owned) : file(file), open(owned) {}
    ~CloseGuard() {
        if (open) {
            file.close();
        }
    }
    void close() {
        if (open) {
            open = false;
            file.close();
        }
    }

  private:
    File& file;
    bool open;
};

}  // namespace

Logger::Logger(const wchar_t* productName, const wchar_t* auxiliaryText) {
    setProductName(productName);
    setAuxiliaryText(auxiliaryText);
}

void Logger::load(File& file) {
    // One descriptor for the type check and the read: a FIFO swapped in
    // between could otherwise make the read wait for a writer forever. The
    // open itself never waits (see openForInspection), and a device or a
    // directory is no log.
    const bool opened = !file.isOpen();
    if (opened && file.openForInspection() != 0) {
        throw FatalError(msg::CannotReadFile, file.getPath());
    }
    LogText text;
    {
        CloseGuard guard(file, opened);
        struct stat st;
        if (::fstat(file.getDescriptor(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_size >= kMaxLogBytes) {
            throw FatalError(msg::CannotReadFile, file.getPath());
        }
        // Up to three stray bytes after the last whole code unit are ignored.
        const auto units = static_cast<std::size_t>(st.st_size) / sizeof(wchar_t);
        if (!text.read(file, units)) {
            throw FatalError(msg::CannotReadFile, file.getPath());
        }
        guard.close();
    }
    auto corrupt = [&file]() { return FatalError(msg::LogCorrupted, file.getPath()); };

    if (text.length() < kSignature.size()) {
        throw corrupt();
    }
    for (std::size_t i = 0; i < kSignature.size(); ++i) {
        if (text.at(i) != kSignature[i]) {
            throw corrupt();
        }
    }

    // Header lines 2 to 5, each stored as soon as it has its line end.
    std::size_t pos = kSignature.size();
    auto nextLine = [&]() {
        const std::size_t end = text.find(L'\n', pos);
        if (end == LogText::npos) {
            throw corrupt();
        }
        std::wstring line = text.copy(pos, end);
        pos = end + 1;
        return line;
    };
    std::wstring line = nextLine();
    setProductName(line.c_str());
    setAuxiliaryText(pointerOf(presentUnlessEmpty(nextLine())));
    setHookLibrary(pointerOf(presentUnlessEmpty(nextLine())));
    setReservedText(pointerOf(presentUnlessEmpty(nextLine())));

    int value = 0;
    if (!scanInteger(text, pos, value)) {
        throw corrupt();
    }
    setLanguage(value);
    const std::size_t languageEnd = text.find(L'\n', pos);
    if (languageEnd == LogText::npos) {
        throw corrupt();
    }
    pos = languageEnd + 1;
    int count = 0;
    if (!scanInteger(text, pos, count)) {
        throw corrupt();
    }
    clearItems();
    // The paths below point into the text from here on.
    loadedText = text.take();
    // The index hash of each item is taken as soon as its line is read,
    // while the path is still in the processor's cache.
    std::vector<std::uint32_t> hashes;
    // Room for the announced items, but never more than the text could
    // hold (an item line takes several code units): a wild count must not
    // allocate a wild list.
    if (count > 0) {
        const std::size_t room =
            std::min(static_cast<std::size_t>(count), (text.length() - pos) / 4);
        items.reserveBack(room);
        hashes.reserve(room);
    }
    // What was read before a fault stays, duplicates dropped as always.
    try {
        // Each item line starts after the line feed that ends the line before.
        std::size_t lineEnd = count > 0 ? text.find(L'\n', pos) : LogText::npos;
        for (int i = 0; i < count; ++i) {
            if (lineEnd == LogText::npos) {
                throw corrupt();
            }
            const std::size_t lineStart = lineEnd + 1;
            const int kind = scanKeyword(text, lineStart);
            if (kind == -2) {
                throw corrupt();
            }
            const std::size_t space = text.find(L' ', lineStart);
            if (space == LogText::npos) {
                throw corrupt();
            }
            const std::size_t pathStart = space + 1;
            const std::size_t pathEnd = text.find(L'\n', pathStart);
            // An empty path names no file: a line cut short, not an item.
            if (pathEnd == LogText::npos || kind < 0 || pathEnd == pathStart) {
                throw corrupt();
            }
            const LogItem item{kind, text.terminate(pathStart, pathEnd)};
            // The hash goes first: when storing the item fails, the extra
            // hash is simply not used.
            hashes.push_back(ItemIndex::hashOf(item));
            items.pushBack(item);
            lineEnd = pathEnd;
        }
    } catch (...) {
        indexLoadedItems(hashes);
        throw;
    }
    indexLoadedItems(hashes);
}

void Logger::indexLoadedItems(std::span<const std::uint32_t> hashes) {
    std::vector<bool> added;
    try {
        added = index.insertAll(items.items(), hashes.first(items.size()));
    } catch (...) {
        // Out of memory: no item half known.
        clearItems();
        throw;
    }
    items.retain([&added](std::size_t i) { return added[i]; });
}

void Logger::addItem(int kind, std::wstring_view path, int append) {
    check(kind >= 0 && kind < kItemKindCount, kBadItemKind);
    // Stored first, so that the index borrows the stored characters, and
    // taken back when the item turns out to be a duplicate.
    const LogItem item{kind, addedPaths.emplace_back(path)};
    bool inserted = false;
    try {
        inserted = index.insert(item);
        if (inserted) {
            append != 0 ? items.pushBack(item) : items.pushFront(item);
        }
    } catch (...) {
        if (inserted) {
            index.erase(item);
        }
        addedPaths.pop_back();
        throw;
    }
    if (!inserted) {
        addedPaths.pop_back();
    }
}

void Logger::clearItems() {
    index.clear();
    items.clear();
    addedPaths.clear();
    loadedText.reset();
}

int Logger::getItemCount() const {
    return static_cast<int>(items.size());
}

const std::wstring& Logger::getProductName() const {
    check(productName.has_value(), kNoProductName);
    return *productName;
}

namespace {
void assign(std::optional<std::wstring>& field, const wchar_t* value) {
    if (value) {
        field.emplace(value);
    } else {
        field.reset();
    }
}
}  // namespace

void Logger::setProductName(const wchar_t* name) {
    assign(productName, name);
}
void Logger::setHookLibrary(const wchar_t* name) {
    assign(hookLibrary, name);
}
void Logger::setAuxiliaryText(const wchar_t* text) {
    assign(auxiliaryText, text);
}
void Logger::setReservedText(const wchar_t* text) {
    assign(reservedText, text);
}

std::vector<std::wstring> Logger::getFileAndDirectoryPaths() const {
    std::vector<std::wstring> paths;
    const std::span<const LogItem> list = items.items();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (it->kind == KindFile || it->kind == KindDirectory) {
            paths.emplace_back(it->path);
        }
    }
    return paths;
}

std::optional<std::wstring> Logger::takeFailureText() {
    return std::exchange(failureText, {});
}

}  // namespace uninstall
