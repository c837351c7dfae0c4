// SPDX-License-Identifier: MIT
#include "kernel/installcheck.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <utility>

#include "kernel/checks/removable.h"
#include "kernel/checks/running.h"
#include "util/assertions.h"
#include "util/exception.h"
#include "util/messages.h"
#include "util/unix/filesys.h"
#include "util/unix/messages_md.h"
#include "util/unix/xstring_md.h"
#include "util/xstring.h"

namespace uninstall {

namespace {

constexpr const AssertionSite& kNotifierWithoutUI = assertion::NotifierWithoutUI;
constexpr const AssertionSite& kNotifierWithoutProduct = assertion::NotifierWithoutProduct;
constexpr const AssertionSite& kJoinedLength = assertion::JoinedLength;
constexpr const AssertionSite& kCheckerWithoutProduct = assertion::CheckerWithoutProduct;
constexpr const AssertionSite& kCheckerWithoutUI = assertion::CheckerWithoutUI;

}  // namespace

// The UI is checked first, so when both pointers are null the failure names the UI.
// InstallChecker's constructors check the product name first instead.
UINotifier::UINotifier(UI* ui, const std::wstring* productName) : ui(ui), productName(productName) {
    check(ui != nullptr, kNotifierWithoutUI);
    check(productName != nullptr, kNotifierWithoutProduct);
}

int RunningNotifier::notify(const std::wstring& text) {
    return ui->reportRunning(text, *productName);
}

int UnDeletableNotifier::notify(const std::wstring& text) {
    return ui->reportUnDeletable(text, *productName);
}

// Runs one pass of `filter` over `paths`. For each match the line is stored first and then passed
// to record() from its place in `found`, so the recorded text is exactly the one the user is
// shown. That reference holds only until the next push_back, which may move the strings.
std::vector<std::wstring> collectMatches(Filter& filter, std::span<const std::wstring_view> paths,
                                         std::span<const NameForm> forms) {
    std::vector<std::wstring> found;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // `forms` may be shorter than `paths`, or empty: with three paths and one form, the second
        // and third path fall back to the locale's form.
        const NameForm form = i < forms.size() ? forms[i] : NameForm::Locale;
        if (filter.matches(paths[i], form) != 0) {
            found.push_back(filter.describe(paths[i]));
            filter.record(paths[i], found.back());
        }
    }
    return found;
}

std::wstring joinLines(const std::vector<std::wstring>& list) {
    // One line feed is counted per path, so "ab" and "c" need 3 + 2 = 5 characters. The sum serves
    // both to reserve the text in one step and to check its final length. An empty list gives an
    // empty text.
    std::size_t total = 0;
    for (const std::wstring& path : list) {
        total += path.size() + 1;
    }
    std::wstring text;
    text.reserve(total);
    for (const std::wstring& path : list) {
        text += path;
        text += L'\n';
    }
    check(text.size() == total, kJoinedLength);
    return text;
}

InstallChecker::InstallChecker(std::vector<std::wstring> paths, const std::wstring* productName,
                               UI* ui)
    : ownedPaths(std::move(paths)), productName(productName), ui(ui) {
    check(productName != nullptr, kCheckerWithoutProduct);
    check(ui != nullptr, kCheckerWithoutUI);
    // The views are taken from `ownedPaths`, not from the parameter, which has been moved from.
    // They stay valid only while `ownedPaths` is neither resized nor edited. `this->` is needed
    // because the parameter hides the member.
    this->paths.reserve(ownedPaths.size());
    for (const std::wstring& path : ownedPaths) {
        this->paths.emplace_back(path);
    }
}

// Leaves `ownedPaths` empty, since the views point into strings that the caller keeps.
InstallChecker::InstallChecker(const std::wstring* productName, UI* ui,
                               std::vector<std::wstring_view> paths)
    : paths(std::move(paths)), productName(productName), ui(ui) {
    check(productName != nullptr, kCheckerWithoutProduct);
    check(ui != nullptr, kCheckerWithoutUI);
}

// Recursive directories count here, although fileAndDirectoryItems leaves them out: their kind and
// name are checked like any other item's.
bool LogChecker::namesFileSystemEntry(int kind) {
    return kind == KindFile || kind == KindDirectory || kind == KindRecursiveDirectory;
}

// The result becomes `trees`, so `treeForms` has to follow this same reversed order.
std::vector<std::wstring_view> LogChecker::recursiveItems(const Logger& logger) {
    const std::span<const LogItem> items = logger.getItems();
    std::vector<std::wstring_view> paths;
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (it->kind == KindRecursiveDirectory) {
            paths.push_back(it->path);
        }
    }
    return paths;
}

std::vector<std::wstring_view> LogChecker::fileAndDirectoryItems(const Logger& logger) {
    const std::span<const LogItem> items = logger.getItems();
    std::vector<std::wstring_view> paths;
    // The number of items is an upper bound, as recursive directories and other kinds are skipped.
    paths.reserve(items.size());
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (it->kind == KindFile || it->kind == KindDirectory) {
            paths.push_back(it->path);
        }
    }
    return paths;
}

// Collects everything wrong with the log's kinds, names and hook library in one list before asking
// the user. The items do not change between passes, so an unsupported kind is found again on every
// retry, and only Cancel ends the loop then.
int LogChecker::checkLogItems() {
    UnDeletableNotifier notifier(ui, productName);
    const std::span<const LogItem> items = logger.getItems();
    // Scratch space reused for all items to spare an allocation for each; only the success of the
    // conversion matters, not the text.
    std::string converted;
    for (;;) {
        blockerSink->beginPass();
        std::vector<std::wstring> found;
        const auto add = [&](std::wstring_view path, std::wstring line) {
            // The sink must get the line before it is moved into `found`.
            blockerSink->unremovable(path, line);
            found.push_back(std::move(line));
        };
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            if (!namesFileSystemEntry(it->kind)) {
                add(it->path, formatMessage(msg::KindNotRemovable, it->path,
                                            std::wstring(itemKeywords[it->kind])));
                continue;
            }
            // An absolute path, made normal, is its text less some of its
            // characters: when the whole text converts, so does the path.
            if (const std::wstring_view text = trimmedOfBlanks(it->path);
                !text.empty() && text[0] == L'/' && pathToNativeInto(text, converted)) {
                continue;
            }
            // A name the locale cannot write is still named by its UTF-8
            // bytes (checkNameForms chooses them).
            try {
                // Built only to see whether the name converts. An item is reported only if both
                // this attempt and the UTF-8 one throw.
                File file(it->path);
            } catch (const FatalError&) {
                try {
                    File file(it->path, NameForm::Utf8);
                } catch (const FatalError&) {
                    add(it->path, formatMessage(msg::NameNotConvertible, it->path));
                }
            }
        }
        // A bare name is the loader's to find in the system's places; a
        // name with a slash is opened as given, from the current directory.
        if (const std::wstring* library = logger.getHookLibrary();
            library != nullptr && library->find(L'/') != std::wstring::npos) {
            try {
                File file(*library, logger.getHookNameForm());
                // Only what is certainly not there: a library that cannot be
                // examined (no search permission on the way) is the
                // loader's to report, with its reason.
                struct stat status;
                // stat follows links, so a link whose target is gone counts as a missing library.
                if (::stat(file.getNativePath().c_str(), &status) != 0 &&
                    (errno == ENOENT || errno == ENOTDIR)) {
                    add(*library, formatMessage(msg::HookLibraryMissing, *library));
                }
            } catch (const FatalError&) {
                add(*library, formatMessage(msg::NameNotConvertible, *library));
            }
        }
        if (found.empty()) {
            return 1;
        }
        if (notifier.notify(joinLines(found)) == Cancel) {
            return 0;
        }
    }
}

// Stops at the first item that exists, so an intact installation usually costs a single lookup.
// Each name is built with the item's own form, so a form chosen earlier is respected.
int LogChecker::checkSomethingInstalled() {
    const std::span<const LogItem> items = logger.getItems();
    if (items.empty()) {
        return 1;
    }
    for (const LogItem& item : items) {
        try {
            const File file(item.path, item.form);
            struct stat info;
            // What cannot be looked up may be there: the later checks say
            // why they cannot see it.
            if (::lstat(withoutTrailingSlashes(file.getNativePath()).c_str(), &info) == 0 ||
                (errno != ENOENT && errno != ENOTDIR)) {
                return 1;
            }
        } catch (const FatalError&) {
            // checkLogItems reports the name.
        }
    }
    // No single item is to blame, so the sink gets one message for the whole log. Unlike the other
    // checks, this one offers no retry.
    const std::wstring text = formatMessage(msg::NothingInstalled);
    blockerSink->wholeLog(text);
    ui->displayMessage(SevereError, toNativeLenient(text));
    return 0;
}

// The filter writes what it reads into `statuses`, a member, because the filter itself is gone
// when checkUnDeletable wants them. Statuses are prefetched once, before the first pass.
int InstallChecker::checkRunning() {
    RunningFilter filter;
    filter.setTrees(trees, treeForms);
    filter.setBlockerSink(blockerSink);
    statuses.reserve(paths.size());
    filter.recordStatuses(&statuses);
    filter.prefetchStatuses(paths, forms);
    RunningNotifier notifier(ui, productName);
    return runCheck(filter, notifier);
}

int InstallChecker::checkUnDeletable() {
    UnDeletableFilter filter;
    filter.setBlockerSink(blockerSink);
    // Takes over what checkRunning left in `statuses`; without that call before it, the list is
    // still empty.
    filter.useStatuses(&statuses);
    UnDeletableNotifier notifier(ui, productName);
    return runCheck(filter, notifier);
}

int InstallChecker::runCheck(Filter& filter, UINotifier& notifier) {
    for (;;) {
        blockerSink->beginPass();
        filter.beginPass();
        std::vector<std::wstring> found = collectMatches(filter, paths, forms);
        // The filter may add lines of its own after the paths are done, so `found` can be tested
        // for emptiness only after this call.
        filter.addFindings(found);
        if (found.empty()) {
            return 1;
        }
        if (notifier.notify(joinLines(found)) == Cancel) {
            return 0;
        }
        // Any other answer means "try again": the user may have closed the
        // programs or fixed the permissions, so every path is examined anew.
    }
}

}  // namespace uninstall
