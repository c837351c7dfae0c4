// SPDX-License-Identifier: MIT
// The install log read into the Logger, and the rollback that empties it.
// Past 500 lines because reading is most of it: the whole text in one block,
// and the reading rules that turn every fault into the corrupt-log error
// with its line and reason (LogParser, the header, the items). The rollback
// here is the loop over the items and what it does with each outcome; the
// steps for one item are rollback.cpp's, its spread over the cores
// parallelremoval.cpp's.
#include "kernel/logger.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cwchar>
#include <system_error>
#include <thread>
#include <utility>

#include "kernel/keeprules.h"
#include "kernel/parallelremoval.h"
#include "kernel/rollback.h"
#include "util/assertions.h"
#include "util/exception.h"
#include "util/file.h"
#include "util/language.h"
#include "util/messages.h"

namespace uninstall {

namespace {

constexpr const AssertionSite& kBadItemKind = assertion::BadItemKind;
constexpr const AssertionSite& kNoProductName = assertion::NoProductName;
constexpr const AssertionSite& kUnsupportedRollbackKind = assertion::UnsupportedRollbackKind;

// Set before each reason line of the rollback's failure text, so the line
// reads as part of the one above; each of its lines ends with CR LF, the
// catalogue's form.
constexpr wchar_t kReasonIndent[] = L"  ";
constexpr wchar_t kFailureLineEnd[] = L"\r\n";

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

    // Reads `units` code units of the open `file`: 0, the error number of
    // a failing read, or kEndedEarly when the file ended first.
    static constexpr int kEndedEarly = -1;
    int read(File& file, std::size_t units);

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
    // From this size on, the block is backed ahead of the reading.
    static constexpr std::size_t kBackedAheadUnits = std::size_t{1} << 20;  // 4 MiB

    BulkArray<wchar_t> block;
    wchar_t* chars = nullptr;
    std::size_t size = 0;
};

int LogText::read(File& file, std::size_t units) {
    block = makeBulkArray<wchar_t>(units);
    chars = block.get();
    // On a large log a second thread has the kernel back the second half of
    // the block while this one reads into the first: a fresh page costs more
    // to fault in than its bytes cost to copy. Joined before the text is
    // looked at.
    std::jthread backing;
    if (units >= kBackedAheadUnits) {
        try {
            backing = std::jthread([half = chars + units / 2, units] {
                populateBulk(half, (units - units / 2) * sizeof(wchar_t));
            });
        } catch (const std::system_error&) {
            // This thread faults the pages in as it reads.
        }
    }
    bool ended = false;  // a zero code unit has ended the text
    for (std::size_t done = 0; done < units;) {
        const std::size_t count = std::min(kChunkUnits, units - done);
        wchar_t* chunk = chars + done;
        // Past the end of the text the bytes are still read, to report a
        // failing read the same way wherever it happens.
        const std::uint32_t bytes = static_cast<std::uint32_t>(count * sizeof(wchar_t));
        const long got = file.read(chunk, bytes);
        if (got < 0) {
            return errno;
        }
        if (got != static_cast<long>(bytes)) {
            return kEndedEarly;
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
    return 0;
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

// What a path of blanks is made of.
bool isBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

// The white space that the reading skips before a number or a keyword, and
// that ends a keyword: space, tab, and the line ends LF, VT, FF and CR.
bool isSpace(wchar_t c) {
    return c == L' ' || (c >= L'\t' && c <= L'\r');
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

// The log cannot be read: message 102 with the log's path, and `reason` on
// the next line.
[[noreturn]] void throwUnreadable(const File& file, const std::wstring& reason) {
    throw FatalError(msg::CannotReadFile, file.getPath()).because(reason);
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

// Finds the parts of the log text by the reading rules that installers
// wrote their logs for, and turns every fault into the corrupt-log error
// with its reason: the line number and what is wrong there.
//
// The rules read by position, not line by line: a number or a keyword is
// found after any white space, empty lines included, and what follows the
// number on its line is not read. One rule is stricter than a plain forward
// search: an item's path never comes from a line after its keyword's.
class LogParser {
  public:
    LogParser(LogText& text, const std::wstring& logPath) : text(text), logPath(logPath) {}

    LogText& getText() { return text; }

    // Throws the corrupt-log error with reason message `reason`, filled
    // with the line number `line` and `args`.
    template <class... Args>
    [[noreturn]] void fail(int line, int reason, const Args&... args) const {
        throw FatalError(msg::LogCorrupted, logPath).because(formatMessage(reason, line, args...));
    }

    // The number (from 1) of the line that holds position `at`. Only a
    // failing load asks, so the count is not kept as the parse goes. An
    // item's path is ended by a zero where its LF was; no other zero comes
    // before length(), so each zero counts as a line end.
    int lineOf(std::size_t at) const {
        int line = logformat::SignatureLine;
        for (std::size_t i = 0; i < at && i < text.length(); ++i) {
            const wchar_t c = text.at(i);
            line += c == kLineEnd || c == L'\0' ? 1 : 0;
        }
        return line;
    }

    // A decimal number from `at` on: white space (line ends included)
    // skipped, an optional sign, digits; what follows is not read. False
    // when no digit follows, and also when the number does not fit in an
    // int: a count or language that large is a damaged log, not a value to
    // wrap around.
    bool number(std::size_t at, int& value) const {
        const std::size_t end = text.length();
        while (at < end && isSpace(text.at(at))) {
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
        const int line = logformat::SignatureLine;
        const std::wstring_view expected = kSignature;
        const std::size_t length = text.length();
        if (length > 0 && text.at(0) == kByteOrderMark) {
            fail(line, msg::LogByteOrderMark);
        }
        for (std::size_t i = 0; i < length && i <= kSignature.size(); ++i) {
            if (text.at(i) >= kBeyondUnicode || text.at(i) < 0) {
                fail(line, msg::LogNotUtf32);
            }
        }
        std::size_t same = 0;
        while (same < length && same < expected.size() && text.at(same) == expected[same]) {
            ++same;
        }
        if (same == expected.size() && same == length) {
            fail(line, msg::LogLineCut);
        }
        if (same == expected.size() && text.at(same) == L'\r') {
            fail(line, msg::LogCarriageReturn);
        }
        if (same < logformat::kSignatureFamily.size()) {
            fail(line, msg::LogNoSignature, expected);
        }
        // Another version: named as far as it is printable on one line.
        std::size_t end = text.find(kLineEnd, 0);
        end = std::min({end, length, kMaxSignatureShown});
        std::size_t shown = 0;
        while (shown < end && text.at(shown) >= L' ') {
            ++shown;
        }
        fail(line, msg::LogUnknownSignature, text.copy(0, shown), expected);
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
        throwUnreadable(file, systemReason(errno));
    }
    LogText text;
    {
        CloseGuard guard(file, opened);
        struct stat st;
        if (::fstat(file.getDescriptor(), &st) != 0) {
            throwUnreadable(file, systemReason(errno));
        }
        if (S_ISDIR(st.st_mode)) {
            throwUnreadable(file, systemReason(EISDIR));
        }
        if (!S_ISREG(st.st_mode)) {
            throwUnreadable(file, formatMessage(msg::NotRegularFile));
        }
        if (st.st_size >= kMaxLogBytes) {
            throwUnreadable(file, systemReason(EFBIG));
        }
        // Up to three stray bytes after the last whole code unit are ignored.
        const auto units = static_cast<std::size_t>(st.st_size) / sizeof(wchar_t);
        const int error = text.read(file, units);
        if (error == LogText::kEndedEarly) {
            throwUnreadable(file, formatMessage(msg::FileShrank));
        }
        if (error != 0) {
            throwUnreadable(file, systemReason(error));
        }
        guard.close();
    }
    LogParser parser(text, file.getPath());
    std::size_t countStart = 0;
    const int count = loadHeader(parser, countStart);
    loadItems(parser, countStart, count);
}

int Logger::loadHeader(LogParser& parser, std::size_t& countStart) {
    const LogText& text = parser.getText();
    if (text.length() <= kSignature.size() || text.view(0, kSignature.size()) != kSignature ||
        text.at(kSignature.size()) != kLineEnd) {
        parser.failSignature();
    }
    std::size_t pos = kSignature.size() + 1;

    // Lines 2 to 5, each stored as soon as it has its line end.
    auto textLine = [&parser, &text, &pos]() {
        const std::size_t end = text.find(kLineEnd, pos);
        if (end == LogText::npos) {
            parser.fail(parser.lineOf(pos), msg::LogLineCut);
        }
        std::wstring line = text.copy(pos, end);
        pos = end + 1;
        return line;
    };
    std::wstring line = textLine();
    setProductName(line.c_str());
    setAuxiliaryText(pointerOf(presentUnlessEmpty(textLine())));
    setHookLibrary(pointerOf(presentUnlessEmpty(textLine())));
    setReservedText(pointerOf(presentUnlessEmpty(textLine())));

    // Line 6: the number may stand after empty lines; line 7 begins after
    // the first LF from the start of line 6 all the same.
    const int languageLine = parser.lineOf(pos);
    if (pos >= text.length()) {
        parser.fail(languageLine, msg::LogLineCut);
    }
    int value = 0;
    if (!parser.number(pos, value)) {
        parser.fail(languageLine, msg::LogLanguageNotNumber);
    }
    if (value < lang::FromLocale || value > lang::BrazilianPortuguese) {
        parser.fail(languageLine, msg::LogLanguageRange, value, lang::FromLocale,
                    lang::BrazilianPortuguese);
    }
    setLanguage(value);
    const std::size_t languageEnd = text.find(kLineEnd, pos);
    if (languageEnd == LogText::npos) {
        parser.fail(languageLine, msg::LogLineCut);
    }

    // Line 7: may end the text without its LF when no item follows. A count
    // of 0 or below announces no item.
    countStart = languageEnd + 1;
    if (countStart >= text.length()) {
        parser.fail(languageLine + 1, msg::LogLineCut);
    }
    int count = 0;
    if (!parser.number(countStart, count)) {
        parser.fail(languageLine + 1, msg::LogCountNotNumber);
    }
    return std::max(count, 0);
}

void Logger::loadItems(LogParser& parser, std::size_t countStart, int count) {
    LogText& text = parser.getText();
    clearItems();
    // The paths below point into the text from here on.
    loadedText = text.take();
    // The index hash of each item is taken as soon as its line is read,
    // while the path is still in the processor's cache.
    std::vector<std::uint32_t> hashes;
    // Room for the announced items, but never more than the text could
    // hold (an item line takes several code units): a wild count must not
    // allocate a wild list.
    const std::size_t length = text.length();
    if (count > 0) {
        const std::size_t room =
            std::min(static_cast<std::size_t>(count), (length - std::min(length, countStart)) / 4);
        items.reserveBack(room);
        hashes.reserve(room);
    }
    // Told with the item lines missing: the count's line and the count.
    const auto failTooFew = [&parser, countStart, count](int line) {
        parser.fail(line, msg::LogTooFewItems, parser.lineOf(countStart), count);
    };
    // What was read before a fault stays, duplicates dropped as always.
    // Nothing after the last announced item is read.
    try {
        // The first item line follows the count's line.
        std::size_t itemStart = text.find(kLineEnd, countStart);
        if (count > 0 && itemStart == LogText::npos) {
            failTooFew(parser.lineOf(length) + 1);
        }
        ++itemStart;
        for (int i = 0; i < count; ++i) {
            // The keyword: the first word, after any white space and empty
            // lines.
            std::size_t keyword = itemStart;
            while (keyword < length && isSpace(text.at(keyword))) {
                ++keyword;
            }
            if (keyword >= length) {
                if (itemStart >= length) {
                    failTooFew(parser.lineOf(itemStart));
                }
                parser.fail(parser.lineOf(itemStart), msg::LogEmptyLine);
            }
            std::size_t keywordEnd = keyword;
            while (keywordEnd < length && !isSpace(text.at(keywordEnd))) {
                ++keywordEnd;
            }
            // The path follows the first space from the item line's start.
            // That space must not lie past the keyword's own line: a line
            // without one would take its path from a later line, and so
            // give one line's keyword to another line's path.
            const std::size_t space = text.find(kKeywordEnd, itemStart);
            if (space == LogText::npos || space > keywordEnd) {
                // Not the usual space right after the keyword: look where
                // the keyword's line ends.
                const std::size_t keywordLineEnd = text.find(kLineEnd, keywordEnd);
                if (space == LogText::npos || space > keywordLineEnd) {
                    parser.fail(parser.lineOf(keyword), keywordLineEnd == LogText::npos
                                                            ? msg::LogLineCut
                                                            : msg::LogNoSpace);
                }
            }
            const std::size_t pathStart = space + 1;
            const std::size_t pathEnd = text.find(kLineEnd, pathStart);
            if (pathEnd == LogText::npos) {
                parser.fail(parser.lineOf(space), msg::LogLineCut);
            }
            const int kind = logformat::kindOfKeyword(text.view(keyword, keywordEnd));
            if (kind < 0) {
                parser.fail(parser.lineOf(keyword), msg::LogUnknownKeyword,
                            text.copy(keyword, keywordEnd));
            }
            // A path of blanks names the directory it is taken against: the
            // whole product, unlogged files included. A line cut short, not
            // an item.
            std::size_t firstUsed = pathStart;
            while (firstUsed < pathEnd && isBlank(text.at(firstUsed))) {
                ++firstUsed;
            }
            if (firstUsed == pathEnd) {
                parser.fail(parser.lineOf(space), msg::LogEmptyPath);
            }
            const LogItem item{kind, text.terminate(pathStart, pathEnd)};
            // The hash goes first: when storing the item fails, the extra
            // hash is simply not used.
            hashes.push_back(ItemIndex::hashOf(item));
            items.pushBack(item);
            itemStart = pathEnd + 1;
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

std::optional<std::wstring> Logger::rollback(ProgressSink* sink) {
    if (sink) {
        sink->setTotal(getItemCount(), 0);
    }
    // Kept in the Logger while the loop runs, so that an exception which
    // ends the rollback leaves what failed before it to takeFailureText().
    failureText.reset();
    // One resolver for the whole log: consecutive items of one directory
    // share the walk to it.
    const uid_t trusted = ::geteuid();
    TrustedResolver resolver(trusted, startDirectory);
    // Items attempted leave the list and the index together once the loop
    // ends, however it ends: the index then drops them all at once.
    std::size_t done = 0;
    try {
        // The items whose order nobody can observe go on every core; what
        // that leaves (all of them, on one core) goes one after the other.
        ParallelRemoval parallel(*this, resolver, trusted, sink);
        if (!parallel.run(done)) {
            // Stopped: the items it did not attempt are all that is left.
            return std::exchange(failureText, {});
        }
        removeItems(resolver, sink, done);
    } catch (...) {
        forgetFirstItems(done);
        throw;
    }
    forgetFirstItems(done);
    return std::exchange(failureText, {});
}

void Logger::forgetFirstItems(std::size_t count) noexcept {
    if (count == items.size()) {
        index.clear();
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            index.erase(items.at(i));
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        items.popFront();
    }
}

void Logger::forgetAttempted(const std::vector<bool>& attempted) noexcept {
    for (std::size_t i = 0; i < attempted.size() && i < items.size(); ++i) {
        if (attempted[i]) {
            index.erase(items.at(i));
        }
    }
    items.retain([&attempted](std::size_t i) { return i >= attempted.size() || !attempted[i]; });
}

ItemOutcome Logger::removeOne(TrustedResolver& resolver, const LogItem& item,
                              const std::string& nativePath, bool earlierFailed) {
    // After a failure the log and the uninstaller stay, so that the
    // removal can be run again once its cause is fixed.
    if (keepRules != nullptr && item.kind == KindFile &&
        keepRules->keepForRetry(nativePath, earlierFailed)) {
        keepRules->recordKept(nativePath);
        return ItemOutcome{ItemOutcome::Fate::Spared, KeepCause::Retry,
                           loadMessage(msg::KeptForRetry)};
    }
    // What changed since the installation stays, unless purged.
    if (const std::wstring* reason =
            keepRules != nullptr ? keepRules->changedReason(nativePath) : nullptr) {
        keepRules->recordKept(nativePath);
        return ItemOutcome{ItemOutcome::Fate::Spared, KeepCause::Changed, *reason};
    }
    const Outcome outcome = removeItem(resolver, nativePath, item.kind);
    if (outcome.removed()) {
        return {};
    }
    // A directory that stays only for what the log does not list (a
    // user's files) or for what is kept is kept itself: no failure.
    if (keepRules != nullptr && item.kind == KindDirectory && outcome.kept == Kept::NotEmpty) {
        if (std::optional<std::wstring> spared =
                keepRules->keptDirectoryReason(*this, nativePath)) {
            keepRules->recordKept(nativePath);
            return ItemOutcome{ItemOutcome::Fate::Spared, KeepCause::Holdings, std::move(*spared)};
        }
    }
    // Kept wide: the console shows what its encoding cannot carry as '?',
    // and a name it cannot carry must not end the rollback.
    return ItemOutcome{ItemOutcome::Fate::Stayed, KeepCause::Retry, keptReason(outcome)};
}

void Logger::reportOutcome(ProgressSink* sink, const LogItem& item, const ItemOutcome& outcome) {
    switch (outcome.fate) {
        case ItemOutcome::Fate::Removed:
            return;
        case ItemOutcome::Fate::Spared:
            if (sink) {
                sink->itemSpared(item.path, outcome.cause, outcome.reason);
            }
            return;
        case ItemOutcome::Fate::Stayed:
            break;
    }
    if (sink) {
        sink->itemKept(item.path, outcome.reason);
    }
    std::wstring line = formatMessage(
        item.kind == KindFile ? msg::CannotDeleteFile : msg::CannotDeleteDirectory, item.path);
    line += kReasonIndent;
    line += outcome.reason;
    line += kFailureLineEnd;
    if (failureText) {
        failureText->append(line);
    } else {
        failureText = std::move(line);
    }
}

void Logger::removeItems(TrustedResolver& resolver, ProgressSink* sink, std::size_t& done) {
    for (; done < items.size(); ++done) {
        // Asked between items, so an item is never left half removed.
        if (sink && sink->stopRequested()) {
            break;
        }
        const LogItem item = items.at(done);
        if (sink) {
            sink->beginStep(1, 1, item.path);
        }
        if (!removable(item.kind)) {
            throw AssertionFailedError(kUnsupportedRollbackKind);
        }
        const std::string nativePath = itemNativePath(item, startDirectory);
        reportOutcome(sink, item, removeOne(resolver, item, nativePath, failureText.has_value()));
        if (sink) {
            sink->endStep(1, 0);
        }
    }
}

}  // namespace uninstall
