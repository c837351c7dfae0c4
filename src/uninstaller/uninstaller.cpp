// SPDX-License-Identifier: MIT
// The driver: the run sequence and the ways a run ends. The options are
// options.cpp's, what the report is handed reportfeed.cpp's, the log's lock
// loglock.cpp's and the refusals of a run as root rootrefusals.cpp's. Past
// 500 lines because the three runs (the removal, the dry run and --verify)
// share the Uninstaller's state and most of their steps.
#include "uninstaller/uninstaller.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kernel/contentrecord.h"
#include "kernel/installcheck.h"
#include "kernel/keeprules.h"
#include "kernel/rollback.h"
#include "uninstaller/loglock.h"
#include "uninstaller/options.h"
#include "uninstaller/reportfeed.h"
#include "uninstaller/rootrefusals.h"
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
#include "util/unix/saferesolve.h"
#include "util/unix/uninstallhook.h"
#include "util/unix/xstring_md.h"

namespace uninstall {

std::unique_ptr<Logger> theLogger;

namespace {

// What --version prints after the name and the version.
constexpr char kCopyrightAndLicence[] =
    "Copyright (c) 2026 The uninstall authors\n"
    "License: MIT\n";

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

// The path the removal acts on for a logged one: normalised against the
// current directory (the executable's), without the trailing '/' that the
// removal drops before it looks at the entry.
std::wstring removalPath(std::wstring_view logged) {
    std::wstring path = normalizePath(logged);
    while (path.size() > 1 && path.back() == L'/') {
        path.pop_back();
    }
    return path;
}

// The lines that name kept items: `heading` (940 or 944) with the path, and
// the reason indented on the next line.
std::wstring keptLines(int heading, const std::vector<KeptPrediction>& items) {
    std::wstring text;
    for (const KeptPrediction& item : items) {
        if (!text.empty()) {
            text += L'\n';
        }
        text += formatMessage(heading, displayable(removalPath(item.path)));
        text += L"\n  ";
        text += displayable(item.reason);
    }
    return text;
}

// A dry run's kept items in the order the removal meets them, each with its
// cause: the items kept as changed (`changed`, by position in the log) and
// the directories predicted kept (`directories`, in log order).
std::vector<std::pair<KeptPrediction, KeepCause>> keptInRemovalOrder(
    const Logger& logger, const std::vector<ItemDifference>& changed,
    const std::vector<KeptPrediction>& directories) {
    std::vector<std::pair<KeptPrediction, KeepCause>> out;
    const std::span<const LogItem> items = logger.getItems();
    auto nextChanged = changed.begin();
    auto nextDirectory = directories.begin();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (nextChanged != changed.end() && nextChanged->position == i) {
            out.push_back({{std::wstring(items[i].path), differenceReason(*nextChanged)},
                           KeepCause::Changed});
            ++nextChanged;
        } else if (nextDirectory != directories.end() && items[i].kind == KindDirectory &&
                   nextDirectory->path == items[i].path) {
            out.push_back({*nextDirectory, KeepCause::Holdings});
            ++nextDirectory;
        }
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

// The running executable's own file name, as the log would spell it.
std::wstring executableName() {
    const std::unique_ptr<File> executable = getExecutableFile();
    if (executable == nullptr) {
        throw FatalError(msg::CannotReadFile, kSelfExecutableLink);
    }
    const std::wstring& path = executable->getPath();
    return path.substr(path.rfind(L'/') + 1);
}

// The executable's directory, held open from the start: relative items are
// taken against it whatever happens to the current directory later.
StartDirectory openStartDirectory() {
    const std::unique_ptr<Directory> directory = executableDirectory();
    StartDirectory start = StartDirectory::open(directory->getNativePath(), ::geteuid());
    if (!start.descriptor.valid()) {
        throw Error(msg::CannotReturn, directory->getPath());
    }
    return start;
}

}  // namespace

Uninstaller::Uninstaller(int argc, const char* const* argv) {
    parseArguments(argc, argv);
    ui = std::make_unique<TUI>(batch);
}

void Uninstaller::parseArguments(int argc, const char* const* argv) {
    const CommandLine commandLine = parseCommandLine(argc, argv);
    batch = commandLine.batch;
    purge = commandLine.purge;
    action = commandLine.action;
    unknownOption = commandLine.unknownOption;
    reportPath = commandLine.reportPath;
    reportMisuse = commandLine.reportMisuse;
    if (commandLine.reportWanted) {
        report = std::make_unique<RunReport>();
        report->setDryRun(action == Action::DryRun);
    }
}

int Uninstaller::run() {
    if (report != nullptr && !prepareReport()) {
        return exitstatus::Failure;
    }
    return finishReport(carryOut());
}

bool Uninstaller::prepareReport() {
    // The path is the caller's, taken against the directory the run started
    // in, not the executable's that the run makes current.
    return settleReportTarget(*reportPath, reportTarget);
}

int Uninstaller::finishReport(int status) {
    if (report == nullptr) {
        return status;
    }
    RunOutcome outcome = RunOutcome::Error;
    switch (status) {
        case exitstatus::Success:
            outcome = action == Action::Verify ? RunOutcome::Verified : RunOutcome::Removed;
            break;
        case exitstatus::Blocked:
            outcome = action == Action::Verify ? RunOutcome::Differs : RunOutcome::Blocked;
            break;
        case exitstatus::Declined:
            outcome = RunOutcome::Declined;
            break;
        case exitstatus::Partial:
            outcome = interrupted ? RunOutcome::Interrupted : RunOutcome::Partial;
            break;
        default:
            break;
    }
    report->setOutcome(outcome, status);
    report->setItemsLogged(itemsLogged);
    if (deliverReport(*report, reportTarget, *reportPath)) {
        return status;
    }
    return status == exitstatus::Success ? exitstatus::Failure : status;
}

int Uninstaller::carryOut() {
    try {
        switch (action) {
            case Action::Help:
                return showUsage();
            case Action::Version:
                return showVersion();
            case Action::DryRun:
                return dryRun();
            case Action::Verify:
                return verify();
            case Action::BadOption:
                selectLanguage(lang::FromLocale);
                if (unknownOption.empty()) {
                    throw FatalError(reportMisuse);
                }
                throw FatalError(msg::UnknownOption, shownArgument(unknownOption));
            case Action::Uninstall:
                break;
        }
        return uninstall();
    } catch (const Exception& e) {
        const wchar_t* message = e.getMessage() ? e.getMessage() : L"";
        if (report != nullptr) {
            report->setError(message);
        }
        ui->displayMessage(SevereError, toNativeLenient(displayable(message, true)));
        return removalStarted ? exitstatus::Partial : exitstatus::Failure;
    } catch (...) {
        // Out of memory, or anything else that is no Exception of ours: the
        // run never aborts. Once the removal has begun, the status says that
        // items may have stayed, whatever could still be shown of them.
        showOutOfMemory();
        if (report != nullptr) {
            try {
                report->setError(loadMessage(msg::OutOfMemoryShown));
            } catch (...) {
                // The report says "error" (or "partial") without the text.
            }
        }
        return removalStarted ? exitstatus::Partial : exitstatus::Failure;
    }
}

void Uninstaller::changeToExecutableDirectory() {
    executableDirectory()->makeCurrent();
}

void Uninstaller::loadLog() {
    changeToExecutableDirectory();
    // The log's path comes from the executable's directory, not from the
    // current one, which may have stayed elsewhere.
    logFile = std::make_unique<File>(*executableDirectory(), kLogFileName);
    if (report != nullptr) {
        report->setLogPath(logFile->getPath());
    }
    // Opened once: the judgement, the lock and the read all go through this
    // descriptor, so a name swapped in between changes nothing.
    if (logFile->openForInspection() != 0) {
        const int error = errno;
        throw FatalError(msg::CannotReadFile, logFile->getPath()).because(systemReason(error));
    }
    theLogger = std::make_unique<Logger>();
    theLogger->load(*logFile);
    selectLanguage(theLogger->getLanguage());
    chooseHookNameForm();
    itemsLogged = theLogger->getItemCount();
    if (report != nullptr) {
        report->setProduct(theLogger->getProductName());
    }
}

void Uninstaller::chooseHookNameForm() {
    // A library named with a slash is a file like any logged item: written
    // from UTF-8, it may stand on disk under other bytes than the locale's.
    // Where both names exist, neither can be taken for the installed one.
    const std::wstring* library = theLogger->getHookLibrary();
    if (library == nullptr || library->find(L'/') == std::wstring::npos) {
        return;
    }
    const std::optional<NameForm> form = chooseNameForm(*library);
    if (!form) {
        throw FatalError(msg::NameAmbiguous, displayable(*library));
    }
    theLogger->setHookNameForm(*form);
}

bool Uninstaller::lockLog() {
    return lockForRemoval(logFile->getDescriptor());
}

bool Uninstaller::logLockedElsewhere() {
    return removalInProgress(logFile->getDescriptor());
}

int Uninstaller::refuseWhileLocked(const std::wstring& productName) {
    const std::wstring text = formatMessage(msg::RemovalInProgress, productName);
    if (report != nullptr) {
        report->setError(text);
    }
    ui->displayMessage(SevereError, toNativeLenient(text));
    return exitstatus::Blocked;
}

void Uninstaller::refuseUntrustedPaths() {
    if (::geteuid() != 0) {
        return;
    }
    hookLibrary = refuseWritableByOthers(*logFile, *executableDirectory(),
                                         theLogger->getHookLibrary(), theLogger->getHookNameForm());
}

bool Uninstaller::checksPass(const StartDirectory& start) {
    LogChecker checker(*theLogger, ui.get());
    std::optional<ReportedBlockers> blockers;
    if (report != nullptr) {
        checker.setBlockerSink(&blockers.emplace(*report));
    }
    // What the log itself says first: the later checks look at the items by
    // name, and a name that does not convert cannot be looked at. Then which
    // bytes each name stands for, which everything after it acts on.
    return checker.checkLogItems() != 0 && checker.checkNameForms(&start) != 0 &&
           checker.checkSomethingInstalled() != 0 && checker.checkReachable(&start) != 0 &&
           checker.checkRunning() != 0 && checker.checkUnDeletable() != 0;
}

int Uninstaller::uninstall() {
    loadLog();
    const std::wstring productName = displayable(theLogger->getProductName());
    if (!lockLog()) {
        return refuseWhileLocked(productName);
    }
    refuseUntrustedPaths();
    OwnFiles own = OwnFiles::find(logFile->getDescriptor());
    if (refuseOtherInstallation(own)) {
        return exitstatus::Blocked;
    }
    const StartDirectory start = openStartDirectory();
    // The record goes with the log: a retry needs it to keep what changed.
    own.addRecord(start.descriptor.get(), contentrecord::recordName(toNativeLenient(kLogFileName)));

    if (batch == 0) {
        const int answer = ui->askQuestion(
            nullptr, toNativeLenient(formatMessage(msg::ConfirmRemoval, productName)));
        if (answer != Yes) {
            return exitstatus::Declined;
        }
    }

    if (!checksPass(start)) {
        return exitstatus::Blocked;
    }
    // Decided before the hook runs and anything is removed, as the dry run
    // decides it.
    std::unordered_map<std::string, std::wstring> changed;
    for (const ItemDifference& difference : findChanged(start)) {
        changed.emplace(itemNativePath(theLogger->getItems()[difference.position], &start),
                        differenceReason(difference));
    }

    if (const std::wstring* library = theLogger->getHookLibrary()) {
        HookContext context{toNativeLenient(productName), start.nativePath, batch != 0};
        UninstallHook hook(*library, std::move(hookLibrary), theLogger->getHookNameForm(),
                           std::move(context));
        hook.callPreUninstall();
        // The hook may have moved the current directory. Relative items do
        // not depend on it, but nothing after this point should run
        // somewhere the hook chose.
        if (::fchdir(start.descriptor.get()) != 0) {
            throw Error(msg::CannotReturn, displayable(shownFileName(start.nativePath)));
        }
    }
    theLogger->setStartDirectory(&start);
    KeepRules keepRules(own, &start);
    keepRules.setChanged(std::move(changed));
    theLogger->setKeepRules(&keepRules);

    std::unique_ptr<TerminalProgress> terminal;
    if (::isatty(STDOUT_FILENO)) {
        terminal = std::make_unique<TerminalProgress>();
    }
    // From here on an interrupt no longer ends the process in the middle of
    // the removal: it stops the removal between two items.
    InterruptCatcher interrupts;
    ReportingProgress progress(terminal.get(), InterruptCatcher::requested, report.get(),
                               itemsKept);
    RollbackerThread thread(&progress);
    {
        InterruptsBlocked blocked;
        thread.start();
        removalStarted = true;
    }
    thread.join();
    progress.erase();
    theLogger->setStartDirectory(nullptr);
    theLogger->setKeepRules(nullptr);
    return finishRemoval(thread, progress, productName);
}

int Uninstaller::finishRemoval(const RollbackerThread& thread, const ReportingProgress& progress,
                               const std::wstring& productName) {
    const int left = theLogger->getItemCount();
    const std::vector<KeptPrediction>& spared = progress.keptItems();
    // Left behind without an exception, the items were never attempted: a
    // signal stopped the removal between two of them.
    interrupted = left > 0 && !thread.failedWithException();
    if (report != nullptr) {
        report->setItemsRemoved(itemsLogged - left - itemsKept -
                                static_cast<std::int64_t>(spared.size()));
        if (thread.failedWithException()) {
            report->setError(thread.getExceptionText() ? *thread.getExceptionText()
                                                       : loadMessage(msg::OutOfMemoryShown));
        }
    }

    // Items left behind make this a partial removal, never a success: list
    // them instead of the closing message. An exception has already been
    // printed by the thread; after it, as after an interrupt, the items
    // still in the log were not attempted, and their number is said.
    int status = exitstatus::Success;
    const std::optional<std::wstring>& failures = thread.getFailureText();
    if (failures) {
        ui->displayMessage(SevereError,
                           toNativeLenient(displayable(failureLines(*failures), true)));
        status = exitstatus::Partial;
    }
    // Kept on purpose, which is no failure: the user's files stay, and after
    // a failure what a retry needs.
    if (!spared.empty()) {
        ui->displayMessage(Warning, toNativeLenient(keptLines(msg::KeptItem, spared)));
    }
    if (thread.failedWithException() || left > 0) {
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
    // The real run would stop at the lock of a removal in progress.
    if (logLockedElsewhere()) {
        return refuseWhileLocked(displayable(theLogger->getProductName()));
    }
    refuseUntrustedPaths();
    if (refuseOtherInstallation(OwnFiles::find(logFile->getDescriptor()))) {
        return exitstatus::Blocked;
    }
    {
        BufferedMessages listing;
        std::wstring line;
        for (const LogItem& item : theLogger->getItems()) {
            line = itemKeywords[item.kind];
            line += L' ';
            line += displayable(removalPath(item.path));
            ui->displayMessage(Information, toNativeLenient(line));
        }
    }
    const StartDirectory start = openStartDirectory();
    // The same checks as the removal's: the status predicts the real run's.
    if (!checksPass(start)) {
        return exitstatus::Blocked;
    }
    // What the removal will keep is no failure, and is said beforehand.
    const std::vector<ItemDifference> changed = findChanged(start);
    std::unordered_set<std::string> changedPaths;
    for (const ItemDifference& difference : changed) {
        changedPaths.insert(itemNativePath(theLogger->getItems()[difference.position], &start));
    }
    const std::vector<std::pair<KeptPrediction, KeepCause>> kept =
        keptInRemovalOrder(*theLogger, changed, predictKept(*theLogger, &start, changedPaths));
    std::vector<KeptPrediction> listed;
    for (const auto& [item, cause] : kept) {
        listed.push_back(item);
        if (report != nullptr) {
            report->addKept({item.path, item.reason, {}}, causeName(cause));
        }
    }
    if (!listed.empty()) {
        ui->displayMessage(Information, toNativeLenient(keptLines(msg::WouldKeep, listed)));
    }
    return exitstatus::Success;
}

int Uninstaller::verify() {
    loadLog();
    refuseUntrustedPaths();
    const StartDirectory start = openStartDirectory();
    // Which bytes each name stands for, as the removal would choose them.
    LogChecker checker(*theLogger, ui.get());
    std::optional<ReportedBlockers> blockers;
    if (report != nullptr) {
        checker.setBlockerSink(&blockers.emplace(*report));
    }
    if (checker.checkLogItems() == 0 || checker.checkNameForms(&start) == 0) {
        return exitstatus::Blocked;
    }
    const RecordComparison comparison = compareRecord(start);
    if (comparison.state == RecordComparison::State::Absent) {
        ui->displayMessage(
            Warning, toNativeLenient(formatMessage(msg::NoRecord,
                                                   displayable(logFile->getPath() + L".record"))));
        return exitstatus::Blocked;
    }
    if (comparison.state == RecordComparison::State::Unusable) {
        return exitstatus::Blocked;
    }
    std::vector<KeptPrediction> differing;
    for (const ItemDifference& difference : comparison.differences) {
        differing.push_back({std::wstring(theLogger->getItems()[difference.position].path),
                             differenceReason(difference)});
    }
    if (differing.empty()) {
        ui->displayMessage(Information, toNativeLenient(formatMessage(msg::NothingDiffers)));
        return exitstatus::Success;
    }
    {
        BufferedMessages listing;
        ui->displayMessage(Information, toNativeLenient(keptLines(msg::Differs, differing)));
    }
    ui->displayMessage(Information, toNativeLenient(formatMessage(
                                        msg::ItemsDiffer, static_cast<int>(differing.size()))));
    return exitstatus::Blocked;
}

RecordComparison Uninstaller::compareRecord(const StartDirectory& start) {
    const std::wstring path = logFile->getPath() + L".record";
    const std::string name = contentrecord::recordName(toNativeLenient(kLogFileName));
    RecordComparison comparison;
    // Opened beside the log without following a link, and judged through
    // this very descriptor, like the log itself.
    const UniqueFd record(::openat(start.descriptor.get(), name.c_str(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status;
    if (!record.valid()) {
        const int error = errno;
        if (error != ENOENT) {
            comparison.state = RecordComparison::State::Unusable;
            comparison.problem =
                error == ELOOP ? loadMessage(msg::RecordNotFile) : systemReason(error);
        }
    } else if (::fstat(record.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        comparison.state = RecordComparison::State::Unusable;
        comparison.problem = loadMessage(msg::RecordNotFile);
    } else if (::geteuid() == 0 &&
               findForeignWritable(record.get(), start.nativePath + "/" + name, ::geteuid())) {
        comparison.state = RecordComparison::State::Unusable;
        comparison.problem = loadMessage(msg::RecordUntrusted);
    } else {
        TrustedResolver resolver(::geteuid(), &start);
        comparison = compareWithRecord(*theLogger, record.get(), &start, resolver);
    }
    if (comparison.state == RecordComparison::State::Unusable) {
        std::wstring text =
            formatMessage(msg::RecordNotUsed, displayable(path), displayable(comparison.problem));
        if (action != Action::Verify) {
            text += L'\n';
            text += loadMessage(msg::ChangedNotKept);
        }
        ui->displayMessage(Warning, toNativeLenient(text));
    }
    if (report != nullptr) {
        report->setRecord(recordStateName(comparison.state), path, comparison.problem);
        for (const ItemDifference& difference : comparison.differences) {
            report->addDifference({std::wstring(theLogger->getItems()[difference.position].path),
                                   differenceReason(difference),
                                   {}},
                                  differenceName(difference.what), difference.config);
        }
    }
    return comparison;
}

std::vector<ItemDifference> Uninstaller::findChanged(const StartDirectory& start) {
    std::vector<ItemDifference> changed;
    if (purge) {
        return changed;
    }
    for (const ItemDifference& difference : compareRecord(start).differences) {
        if (difference.what != Difference::Missing) {
            changed.push_back(difference);
        }
    }
    return changed;
}

bool Uninstaller::refuseOtherInstallation(const OwnFiles& own) {
    const std::optional<OtherInstallation> other =
        findOtherInstallation(*theLogger, own, kLogFileName, executableName());
    if (!other) {
        return false;
    }
    const std::wstring text = formatMessage(msg::OtherInstallation, displayable(other->directory),
                                            displayable(other->loggedPath));
    if (report != nullptr) {
        report->setError(text);
    }
    ui->displayMessage(SevereError, toNativeLenient(text));
    return true;
}

void showOutOfMemory() noexcept {
    try {
        showMessage(SevereError, formatMessageDisplay(msg::OutOfMemoryShown));
    } catch (...) {
        // Not even the catalogue text could be built: the English one, as it
        // stands, needs no memory.
        std::fputs("Out of memory error\n", stdout);
        std::fflush(stdout);
    }
}

int Uninstaller::showUsage() {
    selectLanguage(lang::FromLocale);
    std::string text = toNativeLenient(formatMessage(msg::Usage));
    if (text.empty() || text.back() != '\n') {
        text.push_back('\n');
    }
    std::fputs(text.c_str(), stdout);
    return finishOutput();
}

int Uninstaller::showVersion() {
    std::printf("uninstall %s\n%s", UNINSTALL_VERSION, kCopyrightAndLicence);
    return finishOutput();
}

int Uninstaller::finishOutput() {
    // A full disk or a closed pipe shows only when the buffer goes out: a
    // script must not take text it never got for an answer.
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
        return exitstatus::Success;
    }
    const int error = errno;
    const std::string reason =
        toNativeLenient(formatMessage(msg::OutputFailed, systemReason(error)));
    const std::string caption = toNativeLenient(formatMessage(msg::CaptionSevereError));
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), reason.c_str());
    return exitstatus::Failure;
}

}  // namespace uninstall
