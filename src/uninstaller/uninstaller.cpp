#include "uninstaller/uninstaller.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "uninstaller/thread.h"
#include "uninstaller/unix/progress.h"
#include "uninstaller/unix/tui.h"
#include "util/exception.h"
#include "util/file.h"
#include "util/installcheck.h"
#include "util/language.h"
#include "util/messages.h"
#include "util/unix/filesys.h"
#include "util/unix/messages_md.h"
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

int Uninstaller::uninstall() {
    loadLog();
    const std::wstring& productName = theLogger->getProductName();

    if (batch == 0) {
        const int answer = ui->askQuestion(
            nullptr, toNativeLenient(formatMessage(msg::ConfirmRemoval, productName)));
        if (answer != Yes) {
            return exitstatus::Success;
        }
    }

    {
        LogChecker checker(*theLogger, ui.get());
        if (checker.checkRunning() == 0 || checker.checkUnDeletable() == 0) {
            return exitstatus::Blocked;
        }
    }

    if (const std::wstring* library = theLogger->getHookLibrary()) {
        UninstallHook hook(*library);
        hook.callPreUninstall();
        // The hook runs in this process and may have moved the current
        // directory; relative items are resolved against ours.
        changeToExecutableDirectory();
    }

    std::unique_ptr<TerminalProgress> progress;
    if (::isatty(STDOUT_FILENO)) {
        progress = std::make_unique<TerminalProgress>();
    }
    RollbackerThread thread(progress.get());
    thread.start();
    thread.join();
    if (progress != nullptr) {
        progress->erase();
    }

    // Items left behind make this a partial removal, never a success: list
    // them instead of the closing message. An exception has already been
    // printed by the thread.
    int status = exitstatus::Success;
    if (const std::optional<std::wstring>& failures = thread.getFailureText()) {
        ui->displayMessage(SevereError, toNativeLenient(failureLines(*failures)));
        status = exitstatus::Partial;
    } else if (thread.failedWithException()) {
        status = exitstatus::Partial;
    } else {
        ui->displayMessage(Information,
                           toNativeLenient(formatMessage(msg::RemovalComplete, productName)));
    }

    theLogger.reset();
    return status;
}

int Uninstaller::dryRun() {
    loadLog();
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
    LogChecker checker(*theLogger, ui.get());
    if (checker.checkRunning() == 0 || checker.checkUnDeletable() == 0) {
        return exitstatus::Blocked;
    }
    return exitstatus::Success;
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
