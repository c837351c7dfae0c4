// SPDX-License-Identifier: MIT
// The machine-readable report of one run (--report=FILE): a JSON document
// that tells a script or a configuration-management engine what happened,
// beyond the exit status. doc/report.schema.json is its format.
//
// The driver fills one RunReport as the run goes (reportfeed.h hands it
// what the checks and the removal find) and writes it once, however the run
// ends. The text is UTF-8 whatever the locale, so every logged path
// (Unicode text from the log) is written exactly, also where the console
// shows '?'. A path unit that is no Unicode scalar value (a surrogate, or
// beyond U+10FFFF, which the log's 32-bit units can carry) is written as
// U+FFFD, and the exact units follow in a "<field>_units" array beside it.
//
// The file is written atomically: a temporary file in the target's
// directory, then renamed over the target, so a reader sees the old report
// or the whole new one, never a part. Only a regular file (or nothing) is
// ever replaced: the caller settles before the run where the report goes
// (see openReportTarget), and the rename at the end refuses whatever else
// stands at the name by then. Main thread only.
#pragma once

#include <fcntl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/unix/handles.h"

namespace uninstall {

// How a run ended, as the report names it.
enum class RunOutcome {
    Removed,      // every logged item removed (or, in a dry run, the removal would start)
    Declined,     // the question was answered no, or input ended
    Blocked,      // a pre-removal check blocked; nothing removed
    Partial,      // the removal ran and left items behind
    Interrupted,  // a signal stopped the removal between items
    Error,        // an error stopped the run before anything was removed
    Verified,     // --verify: nothing differs from the content record
    Differs,      // --verify: something differs, or there is no record to compare with
};

// The report's name of `outcome` ("removed", "declined", ...).
const char* outcomeName(RunOutcome outcome);

class RunReport {
  public:
    // The format's version, written as "format": raised when a field changes
    // meaning or goes away (new fields do not raise it).
    static constexpr int kFormatVersion = 1;

    struct Process {
        int pid;
        std::wstring name;  // the process's command name
    };

    // An item that stayed, or one that blocks the removal.
    struct Entry {
        std::wstring path;
        std::wstring reason;             // in the message language; may be empty
        std::vector<Process> processes;  // for a file in use: who uses it
    };

    void setDryRun(bool value) { dryRun = value; }
    void setProduct(std::wstring_view name) { product = std::wstring(name); }
    void setLogPath(std::wstring_view path) { logPath = std::wstring(path); }
    void setItemsLogged(std::int64_t count) { itemsLogged = count; }
    void setItemsRemoved(std::int64_t count) { itemsRemoved = count; }
    void addStayed(Entry entry) { stayed.push_back(std::move(entry)); }
    // An item kept on purpose ("kept"), in the order the removal (or the
    // dry run's prediction) met it, and why in one word: "retry" (the log
    // or the uninstaller after a failure), "holds_entries" (a directory
    // holding what the log does not list, or kept items).
    void addKept(Entry entry, std::string cause) {
        kept.push_back({std::move(entry), std::move(cause)});
    }
    // What became of the content record: "used", "absent" or "unusable"
    // (`reason` says why), with its path. A run that never looked at it
    // (--purge, an error before the checks) reports null.
    void setRecord(std::string state, std::wstring_view path, std::wstring_view reason) {
        record = RecordState{std::move(state), std::wstring(path), std::wstring(reason)};
    }
    // An item that differs from the record, in log order: "missing",
    // "changed", "replaced" or "unreadable", and whether the record marks
    // it as configuration.
    void addDifference(Entry entry, std::string what, bool config) {
        differences.push_back({std::move(entry), std::move(what), config});
    }
    // A file already listed as in use gains the entry's processes.
    void addInUse(Entry entry);
    void addUnremovable(Entry entry) { unremovable.push_back(std::move(entry)); }
    // Forgets the blockers so far: a check that repeats counts its last pass.
    void clearBlockers() {
        inUse.clear();
        unremovable.clear();
    }
    void setError(std::wstring_view text) { error = std::wstring(text); }
    void setOutcome(RunOutcome value, int exitStatus);

    // The document, UTF-8, ending with a line feed.
    std::string toJson() const;

    // Writes the document to `nativePath` (a relative one taken against the
    // directory descriptor `base`), atomically, replacing nothing but a
    // regular file. Returns 0, or the errno of the step that failed (EEXIST
    // when something other than a regular file stands at the path); a
    // failure leaves whatever was at the path untouched (the temporary file
    // is removed).
    int write(const std::string& nativePath, int base = AT_FDCWD) const;
    // Writes the document to the open descriptor `fd`: 0 or errno.
    int writeTo(int fd) const;

  private:
    bool dryRun = false;
    std::optional<std::wstring> product;
    std::optional<std::wstring> logPath;
    std::int64_t itemsLogged = 0;
    std::int64_t itemsRemoved = 0;
    std::vector<Entry> stayed;
    std::vector<std::pair<Entry, std::string>> kept;
    struct RecordState {
        std::string state;
        std::wstring path;
        std::wstring reason;  // empty: none
    };
    std::optional<RecordState> record;
    struct ItemDifference {
        Entry entry;
        std::string what;
        bool config;
    };
    std::vector<ItemDifference> differences;
    std::vector<Entry> inUse;
    std::vector<Entry> unremovable;
    std::optional<std::wstring> error;
    RunOutcome outcome = RunOutcome::Error;
    int status = 255;
};

// Where a report goes, settled before anything is read or removed.
struct ReportTarget {
    // A stream to write the document to (standard output or error, another
    // open descriptor, a FIFO); invalid for a file.
    UniqueFd stream;
    // For a file: its directory, held open from the start, and its name in
    // it. Whatever happens to the directory's path meanwhile, the report is
    // made and renamed in this very directory.
    UniqueFd directory;
    std::string name;
    // Whether `stream` is this process's standard output.
    bool standardOutput = false;
    // Why the report cannot go there: 0, or the errno of the step that
    // failed, or (with `error` 0) the message id of the reason.
    int error = 0;
    int reason = 0;
    bool ok() const { return error == 0 && reason == 0; }
};

// The descriptor that `path` names as a stream of this process, as written:
// "-" and "/dev/stdout" (1), "/dev/stderr" (2), "/dev/fd/N" and
// "/proc/self/fd/N" (N); -1 for any other path. The name is recognised, not
// looked up, so nothing put at such a path in the file system is written.
int streamDescriptorOf(std::string_view path);

// Settles where the report named `path` (a relative path taken against the
// current directory) goes:
//   - a stream name (see streamDescriptorOf): that descriptor, duplicated;
//     one not open for writing is refused (EBADF);
//   - nothing, or a regular file: the file, replaced at the end; its
//     directory must take a temporary file now (one is made and removed);
//   - a FIFO: written as a stream, opened now without waiting; one that no
//     process reads is refused (msg::ReportNoReader);
//   - a symbolic link: refused (msg::ReportIsLink), never followed;
//   - a device, a socket, a directory: refused (msg::ReportNotFile).
// Nothing at the path is changed either way.
ReportTarget openReportTarget(const std::string& path);

// Settles where the report named `path` goes, into `target`
// (openReportTarget): a report file's directory is held open and tried at
// once, so that a path that cannot take the report stops the run before
// anything is removed; for standard output ("-", /dev/stdout) the stream is
// kept for the report and descriptor 1 then points at /dev/null, so that
// nothing else reaches the reader. False after saying why on standard error,
// in the locale's language.
bool settleReportTarget(const std::string& path, ReportTarget& target);

// Writes `report` to `target`, settled for `path`. False after saying on
// standard error why it was not written.
bool deliverReport(const RunReport& report, const ReportTarget& target, const std::string& path);

}  // namespace uninstall
