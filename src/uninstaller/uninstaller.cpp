// SPDX-License-Identifier: MIT
#include "uninstaller/uninstaller.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "kernel/installcheck.h"
#include "uninstaller/thread.h"
#include "uninstaller/unix/interrupts.h"
#include "uninstaller/unix/progress.h"
#include "uninstaller/unix/tui.h"
#include "util/exception.h"
#include "util/file.h"
#include "util/language.h"
#include "util/messages.h"
#include "util/unix/filesys.h"
#include "util/unix/messages_md.h"
#include "util/unix/ownership.h"
#include "util/unix/uninstallhook.h"
#include "util/unix/xstring_md.h"

namespace uninstall {

std::unique_ptr<Logger> theLogger;

namespace {

constexpr std::string_view kBatchOption = "-batch";
constexpr std::string_view kDryRunOption = "--dry-run";
constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kVersionOption = "--version";

// Named in the error when the executable's own path cannot be read.
constexpr wchar_t kSelfExecutableLink[] = L"/proc/self/exe";

// The rollback's failure text lists one item per line, each ended by CR LF
// (the catalogue's form). On the console the lines end with LF, and the last
// line break is left to the message routine.
std::wstring failureLines(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') {
            continue;
        }
        out.push_back(text[i]);
    }
    if (!out.empty() && out.back() == L'\n') {
        out.pop_back();
    }
    return out;
}

std::unique_ptr<Directory> executableDirectory() {
    std::unique_ptr<File> executable = getExecutableFile();
    std::unique_ptr<Directory> directory = executable ? executable->getParent() : nullptr;
    if (directory == nullptr) {
        throw FatalError(msg::CannotReadFile, kSelfExecutableLink);
    }
    return directory;
}

// The path named in a refusal, as the user's locale shows it; a name it
// cannot decode still names the place, its odd bytes as '?'.
std::wstring displayedPath(const std::string& nativePath) {
    try {
        return pathFromNative(nativePath);
    } catch (const Exception&) {
        std::wstring out;
        for (unsigned char c : nativePath) {
            out.push_back(c < 0x80 ? static_cast<wchar_t>(c) : L'?');
        }
        return out;
    }
}

// A path that does not exist yet is as safe as the directory that would
// receive it: the nearest existing one on the way up.
std::string nearestExisting(std::string path) {
    struct stat st;
    while (path.size() > 1 && ::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
        const std::size_t slash = path.find_last_of('/', path.size() - 2);
        if (slash == std::string::npos) {
            break;
        }
        path.erase(slash == 0 ? 1 : slash);
    }
    return path;
}

void refuseIfForeignWritable(const std::string& nativePath) {
    if (std::optional<std::string> offender = findForeignWritable(nativePath, ::geteuid())) {
        throw FatalError(msg::UntrustedPath, displayedPath(*offender));
    }
}

}  // namespace

Uninstaller::Uninstaller(int argc, const char* const* argv) {
    parseArguments(argc, argv);
    ui = std::make_unique<TUI>(batch);
}

void Uninstaller::parseArguments(int argc, const char* const* argv) {
    bool dryRun = false;
    bool informational = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == kBatchOption) {
            batch = 1;
        } else if (arg == kDryRunOption) {
            dryRun = true;
        } else if (!informational && arg == kHelpOption) {
            action = Action::Help;
            informational = true;
        } else if (!informational && arg == kVersionOption) {
            action = Action::Version;
            informational = true;
        }
    }
    if (dryRun && !informational) {
        action = Action::DryRun;
    }
}

int Uninstaller::run() {
    try {
        switch (action) {
            case Action::Help:
                return showUsage();
            case Action::Version:
                return showVersion();
            case Action::DryRun:
                return dryRun();
            case Action::Uninstall:
                break;
        }
        return uninstall();
    } catch (const Exception& e) {
        ui->displayMessage(SevereError, toNativeLenient(e.getMessage() ? e.getMessage() : L""));
        return exitstatus::Failure;
    }
}

void Uninstaller::changeToExecutableDirectory() {
    executableDirectory()->makeCurrent();
}

void Uninstaller::loadLog() {
    changeToExecutableDirectory();
    // The log's path comes from the executable's directory, not from the
    // current one, which may have stayed elsewhere.
    File logFile(*executableDirectory(), kLogFileName);
    theLogger = std::make_unique<Logger>();
    theLogger->load(logFile);
    selectLanguage(theLogger->getLanguage());
}

void Uninstaller::refuseUntrustedPaths() {
    if (::geteuid() != 0) {
        return;
    }
    const std::unique_ptr<Directory> directory = executableDirectory();
    const File logFile(*directory, kLogFileName);
    refuseIfForeignWritable(logFile.getNativePath());
    // The log may be a link to a file elsewhere; the directory that names it
    // (and holds the items logged by relative path) counts as well.
    refuseIfForeignWritable(directory->getNativePath());
    if (const std::wstring* library = theLogger->getHookLibrary()) {
        // A bare name is searched by the loader in the system's places;
        // anything with a slash is opened as given, a relative one from the
        // executable's directory, which is current when the hook is loaded.
        if (library->find(L'/') != std::wstring::npos) {
            std::string path = pathToNative(*library);
            if (path.front() != '/') {
                path = directory->getNativePath() + "/" + path;
            }
            refuseIfForeignWritable(nearestExisting(path));
        }
    }
}

bool Uninstaller::checksPass() {
    LogChecker checker(*theLogger, ui.get());
    // What the log itself says first: the later checks look at the items by
    // name, and a name that does not convert cannot be looked at.
    return checker.checkLogItems() != 0 && checker.checkSomethingInstalled() != 0 &&
           checker.checkRunning() != 0 && checker.checkUnDeletable() != 0;
}

int Uninstaller::uninstall() {
    loadLog();
    refuseUntrustedPaths();
    const std::wstring& productName = theLogger->getProductName();

    if (batch == 0) {
        const int answer = ui->askQuestion(
            nullptr, toNativeLenient(formatMessage(msg::ConfirmRemoval, productName)));
        if (answer != Yes) {
            return exitstatus::Success;
        }
    }

    if (!checksPass()) {
        return exitstatus::Blocked;
    }

    if (const std::wstring* library = theLogger->getHookLibrary()) {
        UninstallHook hook(*library);
        hook.callPreUninstall();
        // The hook runs in this process and may have moved the current
        // directory; relative items are resolved against ours.
        changeToExecutableDirectory();
    }

    std::unique_ptr<TerminalProgress> terminal;
    if (::isatty(STDOUT_FILENO)) {
        terminal = std::make_unique<TerminalProgress>();
    }
    // From here on an interrupt no longer ends the process in the middle of
    // the removal: it stops the removal between two items.
    InterruptCatcher interrupts;
    RemovalProgress progress(terminal.get(), InterruptCatcher::requested);
    RollbackerThread thread(&progress);
    {
        InterruptsBlocked blocked;
        thread.start();
    }
    thread.join();
    progress.erase();

    // Items left behind make this a partial removal, never a success: list
    // them instead of the closing message. An exception has already been
    // printed by the thread; without one, items still in the log were left
    // by an interrupt.
    int status = exitstatus::Success;
    const std::optional<std::wstring>& failures = thread.getFailureText();
    if (failures) {
        ui->displayMessage(SevereError, toNativeLenient(failureLines(*failures)));
        status = exitstatus::Partial;
    }
    if (thread.failedWithException()) {
        status = exitstatus::Partial;
    } else if (const int left = theLogger->getItemCount(); left > 0) {
        ui->displayMessage(SevereError,
                           toNativeLenient(formatMessage(msg::RemovalInterrupted, left)));
        status = exitstatus::Partial;
    } else if (!failures) {
        ui->displayMessage(Information,
                           toNativeLenient(formatMessage(msg::RemovalComplete, productName)));
    }

    theLogger.reset();
    return status;
}

int Uninstaller::dryRun() {
    loadLog();
    refuseUntrustedPaths();
    {
        BufferedMessages listing;
        std::wstring line;
        for (const LogItem& item : theLogger->getItems()) {
            line = itemKeywords[item.kind];
            line += L' ';
            line += item.path;
            ui->displayMessage(Information, toNativeLenient(line));
        }
    }
    // The same checks as the removal's: the status predicts the real run's.
    return checksPass() ? exitstatus::Success : exitstatus::Blocked;
}

int Uninstaller::showUsage() {
    selectLanguage(lang::FromLocale);
    std::string text = toNativeLenient(formatMessage(msg::Usage));
    if (text.empty() || text.back() != '\n') {
        text.push_back('\n');
    }
    std::fputs(text.c_str(), stdout);
    return exitstatus::Success;
}

int Uninstaller::showVersion() {
    std::printf("uninstall %s\n", UNINSTALL_VERSION);
    return exitstatus::Success;
}

}  // namespace uninstall
