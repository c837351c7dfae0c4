// SPDX-License-Identifier: MIT
// The uninstaller's driver: the run sequence and the way a run ends, for
// what the command line asks (options.h).
//
// A run reads "install.log" beside the executable (whatever the current
// directory), selects the log's language, refuses to go on as root when
// another user could change the log or the hook library (see
// refuseUntrustedPaths), asks for confirmation unless
// unattended, checks that nothing logged is running or unwritable, calls the
// product's hook library if the log names one, removes every logged item on
// a RollbackerThread, and reports the outcome. Every failure travels as an
// Exception to run(), which shows it as a severe error. An interrupt before
// the removal ends the process (the signals keep what was inherited); during
// the removal it stops the removal between two items (see
// unix/interrupts.h), and the run reports how many items are left.
//
// Ownership: the Uninstaller owns its console TUI for the whole process. The
// Logger lives in theLogger from the start of the sequence until the
// sequence completes; the rollback thread reaches it only through that slot.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kernel/contentrecord.h"
#include "kernel/logger.h"
#include "uninstaller/options.h"
#include "uninstaller/report.h"
#include "util/file.h"
#include "util/ui.h"

namespace uninstall {

class OwnFiles;
class ReportingProgress;
class RollbackerThread;
struct StartDirectory;

// Process exit statuses, the contract with scripts: each names one outcome,
// so that a script can tell "removed" from "nothing removed".
namespace exitstatus {
// Every logged item removed; --help or --version; a dry run in which nothing
// blocks.
constexpr int Success = 0;
// A pre-removal check blocked (its report shown, nothing removed), also in a
// dry run.
constexpr int Blocked = 1;
// The removal ran but left items behind (or stopped at an item, or was
// interrupted).
constexpr int Partial = 2;
// The question was answered no, or input ended before an answer: nothing
// removed.
constexpr int Declined = 3;
// An error stopped the run before anything was removed (also an unknown
// option, or --help/--version output that could not be written); or the
// report asked for could not be written after a run that removed
// everything, since a script takes the report for the run's account.
constexpr int Failure = 255;
}  // namespace exitstatus

// The log's file name, looked up in the executable's directory.
inline constexpr wchar_t kLogFileName[] = L"install.log";

// The Logger of the current run; null before the sequence creates it and
// after a complete run. Written and read on the main thread, and by the
// rollback thread while the main thread waits for it.
extern std::unique_ptr<Logger> theLogger;

class Uninstaller {
  public:
    // Parses the arguments (argv[0] is never looked at) and creates the
    // console. `argv` must hold `argc` entries.
    Uninstaller(int argc, const char* const* argv);

    // Carries out what the command line asks for and returns the exit status
    // (see exitstatus). An Exception from the sequence is shown as a severe
    // error and gives Failure; one raised while showing it escapes to main.
    // Any other exception (out of memory) shows message 51 instead. Either
    // gives Partial once the removal has begun.
    int run();

    int getBatch() const { return batch; }
    Action getAction() const { return action; }
    // The first unknown option, as given; empty unless the action is
    // BadOption.
    const std::string& getUnknownOption() const { return unknownOption; }
    // The FILE of --report=FILE (the last one given), as given.
    const std::optional<std::string>& getReportPath() const { return reportPath; }

  private:
    // What run() does before the report is written.
    int carryOut();

    // With a report asked for: settles where it goes (openReportTarget):
    // a report file's directory is held open and tried at once (a temporary
    // file created and removed), so that a path that cannot take the report
    // stops the run before anything is removed; for standard output ("-",
    // /dev/stdout) the stream is moved aside for the report and descriptor
    // 1 points at /dev/null, so that nothing else reaches the reader. False
    // after saying why on standard error.
    bool prepareReport();

    // Fills in how the run ended and writes the report, if one was asked
    // for. Returns `status`, or Failure when a run that removed everything
    // could not write its report (said on standard error).
    int finishReport(int status);

    // The run sequence. Returns Success, Declined, Blocked or Partial; every
    // other ending is an Exception.
    int uninstall();
    // The run sequence's end, once `thread` has removed what it could: how
    // the removal ended, for the report and on the console (what stayed,
    // what was kept on purpose, the number of items left or the closing
    // message), and the Logger released. Returns Success or Partial.
    int finishRemoval(const RollbackerThread& thread, const ReportingProgress& progress,
                      const std::wstring& productName);

    // Reads and validates the log, lists its items in removal order and runs
    // the checks; removes nothing. Returns Success or Blocked.
    int dryRun();
    // Reads and validates the log and compares the installation with its
    // content record, listing every item that differs; removes nothing.
    // Returns Success when nothing differs, Blocked when something does,
    // when there is no record or it is not used, or when a check of the
    // log's names fails.
    int verify();
    // The content record beside the log, compared with the disk (relative
    // items against `start`). A record that is there but not used is said
    // as a warning by the caller; the report learns the record's state and
    // every difference.
    RecordComparison compareRecord(const StartDirectory& start);
    // What the removal keeps as changed: every difference but a missing
    // item, in log order. Nothing with --purge, which does not read the
    // record.
    std::vector<ItemDifference> findChanged(const StartDirectory& start);

    // Every check that predicts the removal, in order, each reporting what
    // blocks it: true when the removal may start. Needs the loaded log.
    bool checksPass(const StartDirectory& start);

    // Makes the directory holding the running executable current. A failed
    // change leaves the current directory as it is (the log's path does not
    // depend on it). Throws FatalError 102 when the executable's own path
    // cannot be read.
    void changeToExecutableDirectory();

    // Takes what the command line says (see parseCommandLine) into the fields
    // below, and creates the report when one is to be written.
    void parseArguments(int argc, const char* const* argv);

    // Steps shared by the run and the dry run: the executable's directory
    // made current, the Logger created in theLogger, loaded, and its
    // language selected.
    void loadLog();
    // Which bytes name the hook library (see chooseNameForm), kept in
    // theLogger; throws FatalError 850 when both of its names exist.
    void chooseHookNameForm();

    // A log with absolute paths that lists itself or the uninstaller
    // elsewhere describes another installation (this is a copy of it): says
    // where that installation is, as the run's error, and returns true; the
    // run then stops before anything is removed, with Blocked.
    bool refuseOtherInstallation(const OwnFiles& own);

    // Takes the exclusive lock of the open log for the rest of the process
    // (see loglock.h). False when another run holds it, or held it and
    // removed the log.
    bool lockLog();
    // Whether another run holds the log's lock now; takes no lasting lock.
    bool logLockedElsewhere();
    // The message and report entry of a run stopped by another's lock.
    int refuseWhileLocked(const std::wstring& productName);

    // Run as root: throws FatalError 750 naming the first path that a user
    // other than root could change among the log (judged through its open
    // descriptor), the directories above it, the executable's directory and
    // those above it, and a hook library named with a '/' (opened here into
    // hookLibrary and judged through that descriptor; one that does not
    // exist is refused by its own path; see rootrefusals.h). Does nothing
    // for another user.
    void refuseUntrustedPaths();

    int showUsage();
    int showVersion();
    // Flushes what --help or --version printed. Success, or Failure after
    // reporting on standard error why standard output took no text.
    int finishOutput();

    // The user interface of the whole process (a TUI).
    std::unique_ptr<UI> ui;
    // The log, open from its loading to the end of the process: it holds
    // the run's lock.
    std::unique_ptr<File> logFile;
    // The hook library as judged, for loading through the same descriptor.
    UniqueFd hookLibrary;
    int batch = 0;
    // --purge: what changed since the installation goes too.
    bool purge = false;
    Action action = Action::Uninstall;
    std::string unknownOption;
    bool removalStarted = false;

    // The report: where it goes, or the message id of its misuse (0 for
    // none). `report` exists when one is to be written.
    std::optional<std::string> reportPath;
    int reportMisuse = 0;
    std::unique_ptr<RunReport> report;
    // Where the report goes, settled before anything is read or removed.
    ReportTarget reportTarget;
    // How the removal ended, for the report.
    bool interrupted = false;
    std::int64_t itemsLogged = 0;
    std::int64_t itemsKept = 0;
};

// Message 51 as a severe error; the fixed English text when even that
// cannot be built. Never throws.
void showOutOfMemory() noexcept;

}  // namespace uninstall
