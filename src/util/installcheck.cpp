#include "util/installcheck.h"

#include <sys/stat.h>

#include <utility>

#include "util/exception.h"
#include "util/file.h"

namespace uninstall {

namespace {

constexpr const char* kModule = "src/util/installcheck";
constexpr AssertionSite kNotifierWithoutUI{kModule, 177};
constexpr AssertionSite kNotifierWithoutProduct{kModule, 178};
constexpr AssertionSite kJoinedLength{kModule, 211};
constexpr AssertionSite kCheckerWithoutProduct{kModule, 226};
constexpr AssertionSite kCheckerWithoutUI{kModule, 227};

// Whether the item at `file` is itself a symbolic link. The filters' tests
// (stat, access) follow links and would judge the target, which the removal
// leaves alone: a logged link to the system's interpreter would otherwise
// block whenever that interpreter runs anywhere.
bool isSymbolicLink(const File& file) {
    std::string path = file.getNativePath();
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace

RunningFilter::RunningFilter(std::string procRoot) : procRoot(std::move(procRoot)) {}

void RunningFilter::beginPass() {
    table = ProcessTable::snapshot(procRoot);
    haveTable = true;
}

int RunningFilter::matches(const std::wstring& path) {
    File file(path);
    if (isSymbolicLink(file) || !file.isExecutable()) {
        return 0;
    }
    if (!haveTable) {
        beginPass();
    }
    const int running = table.countRunning(file.getPath());
    if (running <= 0) {
        return 0;
    }
    if (running >= 2) {
        return 1;
    }
    // The one process may be the uninstaller itself, logged among the
    // product's files; that one goes away on its own.
    return table.isOwn(file.getPath()) ? 0 : 1;
}

int UnDeletableFilter::matches(const std::wstring& path) {
    File file(path);
    if (isSymbolicLink(file)) {
        return 0;
    }
    return file.exists() && !file.isWritable() ? 1 : 0;
}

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

std::vector<std::wstring> collectMatches(Filter& filter, const std::vector<std::wstring>& paths) {
    std::vector<std::wstring> found;
    for (const std::wstring& path : paths) {
        if (filter.matches(path) != 0) {
            found.push_back(path);
        }
    }
    return found;
}

std::wstring joinLines(const std::vector<std::wstring>& list) {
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
    : paths(std::move(paths)), productName(productName), ui(ui) {
    check(productName != nullptr, kCheckerWithoutProduct);
    check(ui != nullptr, kCheckerWithoutUI);
}

int InstallChecker::checkRunning() {
    RunningFilter filter;
    RunningNotifier notifier(ui, productName);
    return runCheck(filter, notifier);
}

int InstallChecker::checkUnDeletable() {
    UnDeletableFilter filter;
    UnDeletableNotifier notifier(ui, productName);
    return runCheck(filter, notifier);
}

int InstallChecker::runCheck(Filter& filter, UINotifier& notifier) {
    for (;;) {
        filter.beginPass();
        const std::vector<std::wstring> found = collectMatches(filter, paths);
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
