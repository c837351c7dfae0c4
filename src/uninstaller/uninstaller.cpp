// SPDX-License-Identifier: MIT
// The driver: the options, the run sequence, the report's plumbing and the
// refusals of a run as root. Past 500 lines because the four still share the
// Uninstaller's state; the options and the root refusals are the next to
// get files of their own.
#include "uninstaller/uninstaller.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

// The option words and what each asks for. A new option is a row here and a
// case in parseArguments.
enum class Option { Batch, DryRun, Purge, Verify, Help, Version, Report };
struct OptionWord {
    std::string_view word;
    Option option;
    // Takes a value after '=' in the same argument ("--report=FILE").
    bool takesValue = false;
};
// clang-format off
constexpr OptionWord kOptions[] = {
    {"-batch", Option::Batch},
    {"--dry-run", Option::DryRun},
    {"--purge", Option::Purge},
    {"--verify", Option::Verify},
    {"--help", Option::Help},
    {"--version", Option::Version},
    {"--report", Option::Report, true},
};
// clang-format on

// Ends the options; later arguments are ignored like any word without '-'.
constexpr std::string_view kEndOfOptions = "--";

// The option `arg` names, and its value after '=' if it takes one and has
// one.
const OptionWord* findOption(std::string_view arg, std::optional<std::string_view>& value) {
    value.reset();
    for (const OptionWord& entry : kOptions) {
        if (entry.word == arg) {
            return &entry;
        }
        if (entry.takesValue && arg.size() > entry.word.size() && arg.starts_with(entry.word) &&
            arg[entry.word.size()] == '=') {
            value = arg.substr(entry.word.size() + 1);
            return &entry;
        }
    }
    return nullptr;
}

// Hands what the checks find to the report: the last pass of the check
// that blocked is what the report lists.
class ReportedBlockers : public BlockerSink {
  public:
    explicit ReportedBlockers(RunReport& report) : report(report) {}
    void beginPass() override { report.clearBlockers(); }
    void inUse(std::wstring_view path, int pid, std::wstring_view command,
               std::wstring_view line) override {
        report.addInUse({std::wstring(path), std::wstring(line), {{pid, std::wstring(command)}}});
    }
    void unremovable(std::wstring_view path, std::wstring_view reason) override {
        report.addUnremovable({std::wstring(path), std::wstring(reason), {}});
    }
    void wholeLog(std::wstring_view text) override { report.setError(text); }

  private:
    RunReport& report;
};

// The removal's progress, which also hands the items that stayed to the
// report (when there is one) and counts them.
class ReportingProgress : public RemovalProgress {
  public:
    ReportingProgress(TerminalProgress* terminal, StopQuery stop, RunReport* report,
                      std::int64_t& kept)
        : RemovalProgress(terminal, std::move(stop)), report(report), kept(kept) {}
    void itemKept(std::wstring_view path, std::wstring_view reason) override {
        ++kept;
        if (report != nullptr) {
            report->addStayed({std::wstring(path), std::wstring(reason), {}});
        }
    }
    void itemSpared(std::wstring_view path, KeepCause cause, std::wstring_view reason) override {
        spared.push_back({std::wstring(path), std::wstring(reason)});
        if (report != nullptr) {
            report->addKept({std::wstring(path), std::wstring(reason), {}}, causeName(cause));
        }
    }

    // The items kept on purpose, in removal order.
    const std::vector<KeptPrediction>& keptItems() const { return spared; }

    // The report's word for `cause`.
    static const char* causeName(KeepCause cause) {
        switch (cause) {
            case KeepCause::Retry:
                return "retry";
            case KeepCause::Changed:
                return "changed";
            case KeepCause::Holdings:
                break;
        }
        return "holds_entries";
    }

  private:
    RunReport* report;
    std::int64_t& kept;
    std::vector<KeptPrediction> spared;
};

// An argument as an error names it: decoded leniently, control characters
// shown as '?', so that no escape sequence typed by mistake reaches the
// terminal.
std::wstring shownArgument(std::string_view arg) {
    std::wstring text = fromNativeLenient(arg);
    for (wchar_t& c : text) {
        if (c < L' ' || c == L'\x7f') {
            c = L'?';
        }
    }
    return text;
}

// Says on standard error, with the severe error's caption, that the report
// could not be written to `path` and why: the system's text for `error`, or
// message `reason` when `error` is 0. Never throws.
void tellReportNotWritten(std::string_view path, int error, int reasonId = 0) noexcept {
    try {
        const std::wstring why = error == 0 ? loadMessage(reasonId) : systemReason(error);
        const std::string reason =
            toNativeLenient(formatMessage(msg::ReportNotWritten, shownArgument(path), why));
        const std::string caption = toNativeLenient(formatMessage(msg::CaptionSevereError));
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), reason.c_str());
    } catch (...) {
        std::fprintf(stderr, "Cannot write the report: %s\n", std::strerror(error));
    }
    std::fflush(stderr);
}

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

// The report's word for a difference from the content record.
const char* differenceName(Difference what) {
    switch (what) {
        case Difference::Missing:
            return "missing";
        case Difference::Changed:
            return "changed";
        case Difference::Replaced:
            return "replaced";
        case Difference::Unreadable:
            break;
    }
    return "unreadable";
}

// The report's word for the state of a content record.
const char* recordStateName(RecordComparison::State state) {
    switch (state) {
        case RecordComparison::State::Used:
            return "used";
        case RecordComparison::State::Unusable:
            return "unusable";
        case RecordComparison::State::Absent:
            break;
    }
    return "absent";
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

// The path named in a refusal, as the user's locale shows it; a name it
// cannot decode still names the place, its odd bytes as '?'.
std::wstring displayedPath(const std::string& nativePath) {
    return displayable(shownFileName(nativePath));
}

void refuseIfForeignWritable(const std::string& nativePath) {
    if (std::optional<std::string> offender = findForeignWritable(nativePath, ::geteuid())) {
        throw FatalError(msg::UntrustedPath, displayedPath(*offender));
    }
}

void refuseIfForeignWritable(int fd, const std::string& nativePath) {
    if (std::optional<std::string> offender = findForeignWritable(fd, nativePath, ::geteuid())) {
        throw FatalError(msg::UntrustedPath, displayedPath(*offender));
    }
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
    bool dryRun = false;
    bool verifying = false;
    bool informational = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == kEndOfOptions) {
            break;
        }
        if (arg.empty() || arg.front() != '-') {
            continue;
        }
        std::optional<std::string_view> value;
        const OptionWord* entry = findOption(arg, value);
        if (entry == nullptr) {
            if (unknownOption.empty()) {
                unknownOption = arg;
            }
            continue;
        }
        switch (entry->option) {
            case Option::Batch:
                batch = 1;
                break;
            case Option::DryRun:
                dryRun = true;
                break;
            case Option::Purge:
                purge = true;
                break;
            case Option::Verify:
                verifying = true;
                break;
            case Option::Help:
            case Option::Version:
                if (!informational) {
                    action = entry->option == Option::Help ? Action::Help : Action::Version;
                    informational = true;
                }
                break;
            case Option::Report:
                if (!value || value->empty()) {
                    reportMisuse = msg::ReportNeedsFile;
                } else {
                    reportPath = std::string(*value);
                }
                break;
        }
    }
    if (reportPath && reportMisuse == 0 && !informational && batch == 0 && !dryRun && !verifying) {
        // Only an unattended run can promise a report: a question would
        // wait for an answer that the report's reader cannot give.
        reportMisuse = msg::ReportNeedsMode;
    }
    if (!unknownOption.empty() || reportMisuse != 0) {
        action = Action::BadOption;
    } else if (verifying && !informational) {
        // Whatever else is given, a verification removes nothing.
        action = Action::Verify;
    } else if (dryRun && !informational) {
        action = Action::DryRun;
    }
    if (reportPath && reportMisuse == 0 && !informational) {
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
    reportTarget = openReportTarget(*reportPath);
    int error = reportTarget.error;
    if (reportTarget.ok() && reportTarget.standardOutput) {
        std::fflush(stdout);
        const UniqueFd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        if (!null.valid() || ::dup2(null.get(), STDOUT_FILENO) < 0) {
            error = errno;
        }
    }
    if (error != 0 || reportTarget.reason != 0) {
        selectLanguage(lang::FromLocale);
        tellReportNotWritten(*reportPath, error, reportTarget.reason);
        return false;
    }
    return true;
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
    int error = 0;
    try {
        report->setOutcome(outcome, status);
        report->setItemsLogged(itemsLogged);
        error = reportTarget.stream.valid()
                    ? report->writeTo(reportTarget.stream.get())
                    : report->write(reportTarget.name, reportTarget.directory.get());
    } catch (...) {
        error = ENOMEM;
    }
    if (error == 0) {
        return status;
    }
    // Something other than a regular file was put at the name meanwhile.
    const bool notFile = error == EEXIST && !reportTarget.stream.valid();
    tellReportNotWritten(*reportPath, notFile ? 0 : error, notFile ? msg::ReportNotFile : 0);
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
    // The lock belongs to the open log and ends with it, however the
    // process ends: a run that died never blocks the next one. It is taken
    // without waiting, since a second run has nothing to do but stop. A file
    // system that cannot lock at all does not stop the run.
    const int fd = logFile->getDescriptor();
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return errno != EWOULDBLOCK;
    }
    // A run that held the lock until it ended may have removed the log we
    // opened before: that removal is over, and this one has nothing left
    // to do but would find its remains.
    struct stat st;
    return ::fstat(fd, &st) != 0 || st.st_nlink > 0;
}

bool Uninstaller::logLockedElsewhere() {
    // A shared lock is refused exactly while a removal holds its exclusive
    // one, and does not stop another dry run; it goes at once.
    const int fd = logFile->getDescriptor();
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK;
    }
    ::flock(fd, LOCK_UN);
    return false;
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
    const std::unique_ptr<Directory> directory = executableDirectory();
    refuseIfForeignWritable(logFile->getDescriptor(), logFile->getNativePath());
    // The log may be a link to a file elsewhere; the directory that names it
    // (and holds the items logged by relative path) counts as well.
    refuseIfForeignWritable(directory->getNativePath());
    if (const std::wstring* library = theLogger->getHookLibrary()) {
        // A bare name is searched by the loader in the system's places;
        // anything with a slash is opened as given, a relative one from the
        // executable's directory, which is current when the hook is loaded.
        if (library->find(L'/') != std::wstring::npos) {
            std::string path = pathToNative(*library, theLogger->getHookNameForm());
            if (path.front() != '/') {
                path = directory->getNativePath() + "/" + path;
            }
            // The library is opened here and loaded later through this very
            // descriptor. One that does not exist is refused wherever it
            // would appear: even a sticky directory lets others create a
            // new name, and a name that is missing now is theirs to make.
            hookLibrary =
                UniqueFd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            if (!hookLibrary.valid()) {
                throw FatalError(msg::UntrustedPath, displayedPath(path));
            }
            refuseIfForeignWritable(hookLibrary.get(), path);
        }
    }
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
            throw Error(msg::CannotReturn, displayedPath(start.nativePath));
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
            report->addKept({item.path, item.reason, {}}, ReportingProgress::causeName(cause));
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
