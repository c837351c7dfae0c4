// SPDX-License-Identifier: MIT
// The choice between a name's two byte forms (the locale's and UTF-8),
// where the two differ: whichever exists, and neither where both may.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "kernel/installcheck.h"
#include "kernel/rollback.h"
#include "util/exception.h"
#include "util/messages.h"
#include "util/unix/xstring_md.h"

namespace uninstall {

namespace {

// Whether an entry may be at `nativePath`. Where the query cannot tell (no
// search permission on the way, an I/O error), it may: a name that might be
// taken must not be taken for the other.
bool mayExist(const std::string& nativePath) {
    struct stat info;
    if (::lstat(nativePath.c_str(), &info) == 0) {
        return true;
    }
    return errno != ENOENT && errno != ENOTDIR && errno != ENAMETOOLONG && errno != ELOOP;
}

bool beyondAscii(std::wstring_view text) {
    return std::any_of(text.begin(), text.end(), [](wchar_t c) { return c < 0 || c >= 0x80; });
}

// `item`'s native path written as `form`, or nothing when it cannot be.
std::optional<std::string> nativeName(const LogItem& item, NameForm form,
                                      const StartDirectory* start) {
    LogItem probe = item;
    probe.form = form;
    try {
        return itemNativePath(probe, start);
    } catch (const FatalError&) {
        return std::nullopt;
    }
}

// Which of a name's two byte forms stands on disk, or nothing when both may.
std::optional<NameForm> chooseBetween(const std::optional<std::string>& local,
                                      const std::optional<std::string>& utf8) {
    if (!utf8 || (local && *local == *utf8)) {
        return NameForm::Locale;
    }
    if (!local) {
        return NameForm::Utf8;
    }
    if (!mayExist(*utf8)) {
        return NameForm::Locale;
    }
    if (mayExist(*local)) {
        return std::nullopt;
    }
    return NameForm::Utf8;
}

// Which bytes name `item` on disk, or nothing when both candidates may exist.
std::optional<NameForm> chooseForm(const LogItem& item, const StartDirectory* start) {
    return chooseBetween(nativeName(item, NameForm::Locale, start),
                         nativeName(item, NameForm::Utf8, start));
}

std::optional<std::string> nativeText(std::wstring_view path, NameForm form) {
    try {
        return pathToNative(path, form);
    } catch (const FatalError&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<NameForm> chooseNameForm(std::wstring_view path) {
    if (!nameFormsMayDiffer()) {
        return NameForm::Locale;
    }
    return chooseBetween(nativeText(path, NameForm::Locale), nativeText(path, NameForm::Utf8));
}

int LogChecker::checkNameForms(const StartDirectory* start) {
    if (!nameFormsMayDiffer()) {
        return 1;
    }
    for (;;) {
        blockerSink->beginPass();
        const std::span<const LogItem> items = logger.getItems();
        std::vector<std::wstring> found;
        std::vector<NameForm> pathForms;
        std::vector<NameForm> recursiveForms;
        bool anyUtf8 = false;
        // Last logged first, the order of `paths` and `trees`.
        for (std::size_t i = items.size(); i-- > 0;) {
            const LogItem& item = items[i];
            if (!namesFileSystemEntry(item.kind)) {
                continue;
            }
            NameForm form = NameForm::Locale;
            if (beyondAscii(item.path)) {
                if (const std::optional<NameForm> chosen = chooseForm(item, start)) {
                    form = *chosen;
                    anyUtf8 = anyUtf8 || form == NameForm::Utf8;
                } else {
                    found.push_back(formatMessage(msg::NameAmbiguous, item.path));
                    blockerSink->unremovable(item.path, found.back());
                }
            }
            (item.kind == KindRecursiveDirectory ? recursiveForms : pathForms).push_back(form);
            logger.setNameForm(i, form);
        }
        forms.clear();
        treeForms.clear();
        if (anyUtf8) {
            forms = std::move(pathForms);
            treeForms = std::move(recursiveForms);
        }
        if (found.empty()) {
            return 1;
        }
        if (ui->reportUnDeletable(joinLines(found), *productName) == Cancel) {
            return 0;
        }
    }
}

}  // namespace uninstall
