// SPDX-License-Identifier: MIT
// The install log in memory: header values and the ordered list of logged
// items, read from install.log by load() and emptied item by item by
// rollback().
//
// Invariants: no two items share kind and path (exact comparison); the list
// order is the removal order. The Logger takes no lock: the main thread fills
// and reads it, the rollback thread empties it while the main thread waits
// (the removal threads it starts read the items meanwhile, see
// ParallelRemoval).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/itemindex.h"
#include "kernel/itemlist.h"
#include "kernel/logformat.h"
#include "util/unix/bulkmemory.h"
#include "util/unix/saferesolve.h"

namespace uninstall {

class File;
class KeepRules;
class LogParser;

// Why the removal kept an item on purpose (none of these is a failure).
enum class KeepCause {
    Retry,     // the log or the uninstaller, after an earlier item failed
    Holdings,  // a directory holding entries the log does not list, or kept ones
    Changed,   // an item that differs from the content record (contentrecord.h)
};

// Optional observer of a rollback. The arguments are fixed: setTotal(items,
// 0), beginStep(1, 1, path) before an item, endStep(1, 0) after it.
//
// When several threads remove the items (see ParallelRemoval), an item's
// calls (beginStep, itemKept or itemSpared, endStep) come once it has been
// dealt with, still one item after the other in log order and never two
// at a time, from whichever removal thread; stopRequested is then asked by
// every one of them, at the same time as each other and as the other calls,
// and must be safe so.
class ProgressSink {
  public:
    virtual ~ProgressSink() = default;
    // The number of items about to be handled; `reserved` is always 0.
    virtual void setTotal(std::int64_t items, int reserved) = 0;
    // Before an item: the installer's progress contract passes its stage
    // and sub-step count, here always 1 and 1.
    virtual void beginStep(int stage, int substeps, std::wstring_view path) = 0;
    // After the item: the stage (1) and a status, always 0 (the item's
    // outcome is in the failure text, not here).
    virtual void endStep(int stage, int status) = 0;
    // Asked before each item: true ends the rollback there, leaving that
    // item and the rest in the list (an interrupt, say).
    virtual bool stopRequested() { return false; }
    // An item that stayed, as the log spells it, and why (keptReason in
    // rollback.h), in the order the removal met them.
    virtual void itemKept(std::wstring_view /*path*/, std::wstring_view /*reason*/) {}
    // An item kept on purpose (see KeepRules), as the log spells it, why
    // (`cause`) and the reason line, in the order the removal met them.
    virtual void itemSpared(std::wstring_view /*path*/, KeepCause /*cause*/,
                            std::wstring_view /*reason*/) {}
};

// What became of one item: removed (or not there), kept on purpose, or
// left behind; `reason` is the reason line of the last two.
struct ItemOutcome {
    enum class Fate { Removed, Spared, Stayed };
    Fate fate = Fate::Removed;
    KeepCause cause = KeepCause::Retry;  // with Spared
    std::wstring reason;
};

class Logger {
  public:
    // Either text may be null (absent).
    explicit Logger(const wchar_t* productName = nullptr, const wchar_t* auxiliaryText = nullptr);
    // The items' paths point into the Logger's own storage: a copy would
    // point into the original. Moving keeps that storage where it is.
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;
    Logger(Logger&&) = default;
    Logger& operator=(Logger&&) = default;

    // Reads the install log `file`. A closed file is opened and closed again
    // however load ends; an open one (opened by the caller, who judged or
    // locked it) is read from its descriptor, from where it stands, and
    // stays open. Throws FatalError 102 (cannot read, not a regular file, or
    // 2 GiB and more) with the file's path and, on the next line, why; or
    // 261 (corrupt) with the file's path; what was stored before the failing
    // check stays.
    //
    // The log is read by the rules its writers followed: up to three bytes
    // after the last whole code unit and everything after a zero code unit
    // are ignored; a number (language, count) is found after any white
    // space, empty lines included, with an optional sign, and the rest of
    // its line is not read; line 7 begins after the first LF from the start
    // of line 6; a count of 0 needs no LF after it, and a count below 0
    // announces no item; an item's keyword is its first word after any
    // white space and empty lines, its path everything between the first
    // space from the item line's start and the next LF; nothing after the
    // last announced item is read. Refused beyond those rules: a path that
    // would come from a line after its keyword's (reason "no space"), a path
    // that is empty or only blanks, a language outside 1..10, and a number
    // that does not fit in an int.
    //
    // A corrupt log's error carries its reason on a second line: the line
    // number and what is wrong there (no signature, a byte-order mark, text
    // that is not UTF-32LE, CR before the signature's LF, a line cut short,
    // a language or count that is not a number, a language outside 1..10,
    // fewer item lines than the count, an empty line at the end where an
    // item is expected, a missing space, an unknown keyword, a path that is
    // empty or only blanks).
    void load(File& file);

    // Adds (kind, path) unless an equal item exists; append at the end or,
    // with append 0, in front. A kind outside 0..5 is an assertion.
    void addItem(int kind, std::wstring_view path, int append);
    void clearItems();
    int getItemCount() const;
    // Valid until the items change.
    std::span<const LogItem> getItems() const { return items.items(); }

    // The product name; absent is an assertion.
    const std::wstring& getProductName() const;
    void setProductName(const wchar_t* name);
    // Null when absent.
    const std::wstring* getHookLibrary() const { return hookLibrary ? &*hookLibrary : nullptr; }
    void setHookLibrary(const wchar_t* name);
    // Which bytes name the hook library on disk (see chooseNameForm).
    NameForm getHookNameForm() const { return hookForm; }
    void setHookNameForm(NameForm form) { hookForm = form; }
    const std::wstring* getAuxiliaryText() const {
        return auxiliaryText ? &*auxiliaryText : nullptr;
    }
    void setAuxiliaryText(const wchar_t* text);
    const std::wstring* getReservedText() const { return reservedText ? &*reservedText : nullptr; }
    void setReservedText(const wchar_t* text);
    int getLanguage() const { return language; }
    void setLanguage(int value) { language = value; }

    // Which bytes name the item at `position` (counted from the first) on
    // disk; the checks decide it, the removal follows it.
    void setNameForm(std::size_t position, NameForm form) { items.at(position).form = form; }

    // Paths of the file and directory items, last logged first.
    std::vector<std::wstring> getFileAndDirectoryPaths() const;

    // Removes every item in list order, dropping each from the list once dealt
    // with. Returns the failure text (messages 265/266, CR LF after each), or
    // nothing when every item went. Kinds 3..5 raise an assertion and stop the
    // rollback with that item still first; every exception passes, and the
    // failure text gathered until then stays available via
    // takeFailureText() until the next rollback starts. When the sink asks
    // to stop, the items not yet handled stay in the list. With keep rules
    // (setKeepRules), what they keep goes to the sink's itemSpared and is
    // no failure.
    std::optional<std::wstring> rollback(ProgressSink* sink = nullptr);
    // The failure text of an interrupted rollback (moved out).
    std::optional<std::wstring> takeFailureText();
    // Where the rollback resolves relative items (borrowed; must outlive the
    // rollback). Without one they are taken against the current directory.
    void setStartDirectory(const StartDirectory* start) { startDirectory = start; }
    // What the rollback keeps on purpose (borrowed; must outlive the
    // rollback). Without rules every item is removed or fails.
    void setKeepRules(KeepRules* rules) { keepRules = rules; }

    // The rollback's step for one item: removes `item`, at `nativePath`
    // (itemNativePath in rollback.h), unless the keep rules keep it;
    // `earlierFailed` tells whether an item before it stayed. Reports
    // nothing. Safe on several threads at once, each with its own resolver,
    // while the items do not change.
    ItemOutcome removeOne(TrustedResolver& resolver, const LogItem& item,
                          const std::string& nativePath, bool earlierFailed);
    // Hands what became of `item` to the sink and, when it stayed, to the
    // failure text. One thread at a time, in log order.
    void reportOutcome(ProgressSink* sink, const LogItem& item, const ItemOutcome& outcome);

  private:
    // The parts of load() after the text is read. The header's lines 1 to 7:
    // stores lines 2 to 6, sets `countStart` to where line 7 begins and
    // returns the item count (0 for a count below 0).
    int loadHeader(LogParser& parser, std::size_t& countStart);
    // The `count` item lines after the count's line, which replace the
    // items held so far.
    void loadItems(LogParser& parser, std::size_t countStart, int count);

    // Enters the items the reader appended into the index, dropping each
    // that repeats an earlier one; hashes[i] is the index hash of item i
    // (one more may follow, of an item that could not be stored).
    void indexLoadedItems(std::span<const std::uint32_t> hashes);

    friend class ParallelRemoval;

    // The rollback's loop: removes the items from the `done`-th on, counting
    // each attempted in `done`, until the last or a stop request.
    void removeItems(TrustedResolver& resolver, ProgressSink* sink, std::size_t& done);
    // Drops the first `count` items from the list and the index.
    void forgetFirstItems(std::size_t count) noexcept;
    // Drops the items at the positions `attempted` marks (counted from the
    // first; those beyond its end stay).
    void forgetAttempted(const std::vector<bool>& attempted) noexcept;

    ItemList items;
    // The items above, for the duplicate rule in constant time.
    ItemIndex index;
    // Where the items' paths live: the text of the log last loaded, each
    // path ended in place by a zero, and the paths added one at a time.
    BulkArray<wchar_t> loadedText;
    std::deque<std::wstring> addedPaths;
    std::optional<std::wstring> productName;
    std::optional<std::wstring> auxiliaryText;
    std::optional<std::wstring> hookLibrary;
    NameForm hookForm = NameForm::Locale;
    std::optional<std::wstring> reservedText;
    int language = 1;
    std::optional<std::wstring> failureText;
    const StartDirectory* startDirectory = nullptr;
    KeepRules* keepRules = nullptr;
};

}  // namespace uninstall
