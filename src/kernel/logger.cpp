// SPDX-License-Identifier: MIT
#include "kernel/logger.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cwchar>
#include <utility>

#include "util/assertions.h"
#include "util/exception.h"
#include "util/file.h"
#include "util/language.h"
#include "util/messages.h"

namespace uninstall {

namespace {

constexpr const AssertionSite& kBadItemKind = assertion::BadItemKind;
constexpr const AssertionSite& kNoProductName = assertion::NoProductName;

using logformat::kKeywordEnd;
using logformat::kLineEnd;
using logformat::kSignature;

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
        return std::wstring(view(begin, end));
    }
    std::wstring_view view(std::size_t begin, std::size_t end) const {
        return std::wstring_view(chars + begin, end - begin);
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

bool isDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

bool isBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

// The first code unit past Unicode: no UTF-32 text holds it, but the bytes
// of UTF-8, UTF-16 or big-endian text read as 32-bit units nearly always do.
constexpr wchar_t kBeyondUnicode = 0x110000;
constexpr wchar_t kByteOrderMark = 0xFEFF;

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

// Walks the log text line by line and turns every fault into the corrupt-log
// error with its reason: the line number and what is wrong there.
class LogParser {
  public:
    LogParser(LogText& text, const std::wstring& logPath) : text(text), logPath(logPath) {}

    LogText& getText() { return text; }
    // Start of the current line, and its number (1 for the signature).
    std::size_t pos = 0;
    int line = logformat::SignatureLine;

    // Throws the corrupt-log error with reason message `reason`, filled
    // with the current line number and `args`.
    template <class... Args>
    [[noreturn]] void fail(int reason, const Args&... args) const {
        throw FatalError(msg::LogCorrupted, logPath).because(formatMessage(reason, line, args...));
    }

    // The end (its LF) of the current line; fails when the text ends first.
    std::size_t lineEnd() const {
        const std::size_t end = text.find(kLineEnd, pos);
        if (end == LogText::npos) {
            fail(msg::LogLineCut);
        }
        checkLineEnd(end);
        return end;
    }

    // Fails when the line ending at the LF at `end` has a CR before it.
    void checkLineEnd(std::size_t end) const {
        if (end > pos && text.at(end - 1) == L'\r') {
            fail(msg::LogCarriageReturn);
        }
    }

    // Goes to the line after the LF at `end`.
    void nextLine(std::size_t end) {
        pos = end + 1;
        ++line;
    }

    // A decimal number at the start of the line ending at `end`: blanks, an
    // optional sign, digits; the rest of the line is not looked at. False
    // when no digit follows, and also when the number does not fit in an
    // int: a count or language that large is a damaged log, not a value to
    // wrap around.
    bool number(std::size_t end, int& value) const {
        std::size_t at = pos;
        while (at < end && isBlank(text.at(at))) {
            ++at;
        }
        bool negative = false;
        if (at < end && (text.at(at) == L'+' || text.at(at) == L'-')) {
            negative = text.at(at) == L'-';
            ++at;
        }
        if (at >= end || !isDigit(text.at(at))) {
            return false;
        }
        const std::int64_t limit = negative ? -std::int64_t{INT_MIN} : INT_MAX;
        std::int64_t magnitude = 0;
        for (; at < end && isDigit(text.at(at)); ++at) {
            magnitude = magnitude * 10 + (text.at(at) - L'0');
            if (magnitude > limit) {
                return false;
            }
        }
        value = static_cast<int>(negative ? -magnitude : magnitude);
        return true;
    }

    // Line 1 is not the signature: says what it is instead.
    [[noreturn]] void failSignature() const {
        const std::wstring_view expected = kSignature;
        const std::size_t length = text.length();
        if (length > 0 && text.at(0) == kByteOrderMark) {
            fail(msg::LogByteOrderMark);
        }
        for (std::size_t i = 0; i < length && i <= kSignature.size(); ++i) {
            if (text.at(i) >= kBeyondUnicode || text.at(i) < 0) {
                fail(msg::LogNotUtf32);
            }
        }
        std::size_t same = 0;
        while (same < length && same < expected.size() && text.at(same) == expected[same]) {
            ++same;
        }
        if (same == expected.size() && same == length) {
            fail(msg::LogLineCut);
        }
        if (same == expected.size() && text.at(same) == L'\r') {
            fail(msg::LogCarriageReturn);
        }
        if (same < logformat::kSignatureFamily.size()) {
            fail(msg::LogNoSignature, expected);
        }
        // Another version: named as far as it is printable on one line.
        std::size_t end = text.find(kLineEnd, 0);
        end = std::min({end, length, kMaxSignatureShown});
        std::size_t shown = 0;
        while (shown < end && text.at(shown) >= L' ') {
            ++shown;
        }
        fail(msg::LogUnknownSignature, text.copy(0, shown), expected);
    }

  private:
    static constexpr std::size_t kMaxSignatureShown = 64;

    LogText& text;
    const std::wstring& logPath;
};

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
    LogParser parser(text, file.getPath());
    const int count = loadHeader(parser);
    loadItems(parser, count);
}

int Logger::loadHeader(LogParser& parser) {
    const LogText& text = parser.getText();
    if (text.length() <= kSignature.size() || text.view(0, kSignature.size()) != kSignature ||
        text.at(kSignature.size()) != kLineEnd) {
        parser.failSignature();
    }
    parser.nextLine(kSignature.size());

    // Lines 2 to 5, each stored as soon as it has its line end.
    auto textLine = [&parser, &text]() {
        const std::size_t end = parser.lineEnd();
        std::wstring line = text.copy(parser.pos, end);
        parser.nextLine(end);
        return line;
    };
    std::wstring line = textLine();
    setProductName(line.c_str());
    setAuxiliaryText(pointerOf(presentUnlessEmpty(textLine())));
    setHookLibrary(pointerOf(presentUnlessEmpty(textLine())));
    setReservedText(pointerOf(presentUnlessEmpty(textLine())));

    // Line 6: needs line 7 after it.
    const std::size_t languageEnd = parser.lineEnd();
    int value = 0;
    if (!parser.number(languageEnd, value)) {
        parser.fail(msg::LogLanguageNotNumber);
    }
    if (value < lang::FromLocale || value > lang::BrazilianPortuguese) {
        parser.fail(msg::LogLanguageRange, value, lang::FromLocale, lang::BrazilianPortuguese);
    }
    setLanguage(value);
    parser.nextLine(languageEnd);

    // Line 7: may end the text without its LF when no item follows.
    if (parser.pos >= text.length()) {
        parser.fail(msg::LogLineCut);
    }
    std::size_t countEnd = text.find(kLineEnd, parser.pos);
    if (countEnd == LogText::npos) {
        countEnd = text.length();
    } else {
        parser.checkLineEnd(countEnd);
    }
    int count = 0;
    if (!parser.number(countEnd, count)) {
        parser.fail(msg::LogCountNotNumber);
    }
    if (count < 0) {
        parser.fail(msg::LogCountNegative, count);
    }
    parser.nextLine(countEnd);
    return count;
}

void Logger::loadItems(LogParser& parser, int count) {
    LogText& text = parser.getText();
    const int countLine = parser.line - 1;
    clearItems();
    // The paths below point into the text from here on.
    loadedText = text.take();
    // The index hash of each item is taken as soon as its line is read,
    // while the path is still in the processor's cache.
    std::vector<std::uint32_t> hashes;
    // Room for the announced items, but never more than the text could
    // hold (an item line takes several code units): a wild count must not
    // allocate a wild list.
    if (count > 0 && parser.pos < text.length()) {
        const std::size_t room =
            std::min(static_cast<std::size_t>(count), (text.length() - parser.pos) / 4);
        items.reserveBack(room);
        hashes.reserve(room);
    }
    // What was read before a fault stays, duplicates dropped as always.
    try {
        const std::size_t length = text.length();
        for (int i = 0; i < count; ++i) {
            const std::size_t lineStart = parser.pos;
            if (lineStart >= length) {
                parser.fail(msg::LogTooFewItems, countLine, count);
            }
            // The keyword is everything before the first space.
            std::size_t keywordEnd = lineStart;
            while (keywordEnd < length && text.at(keywordEnd) != kKeywordEnd &&
                   text.at(keywordEnd) != kLineEnd) {
                ++keywordEnd;
            }
            if (keywordEnd >= length) {
                parser.fail(msg::LogLineCut);
            }
            if (text.at(keywordEnd) == kLineEnd) {
                parser.checkLineEnd(keywordEnd);
                parser.fail(keywordEnd == lineStart ? msg::LogEmptyLine : msg::LogNoSpace);
            }
            const int kind = logformat::kindOfKeyword(text.view(lineStart, keywordEnd));
            if (kind < 0) {
                parser.fail(msg::LogUnknownKeyword, text.copy(lineStart, keywordEnd));
            }
            const std::size_t pathStart = keywordEnd + 1;
            const std::size_t pathEnd = parser.lineEnd();
            // A path of blanks names the directory it is taken against: the
            // whole product, unlogged files included. A line cut short, not
            // an item.
            std::size_t firstUsed = pathStart;
            while (firstUsed < pathEnd && isBlank(text.at(firstUsed))) {
                ++firstUsed;
            }
            if (firstUsed == pathEnd) {
                parser.fail(msg::LogEmptyPath);
            }
            const LogItem item{kind, text.terminate(pathStart, pathEnd)};
            // The hash goes first: when storing the item fails, the extra
            // hash is simply not used.
            hashes.push_back(ItemIndex::hashOf(item));
            items.pushBack(item);
            parser.nextLine(pathEnd);
        }
        // Lines the count leaves out would stay on disk unnoticed.
        if (parser.pos < length) {
            parser.fail(msg::LogTooManyItems, countLine, count);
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
