// SPDX-License-Identifier: MIT
#include "uninstaller/report.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string_view>

#include "uninstaller/options.h"
#include "util/language.h"
#include "util/messages.h"
#include "util/unix/atomicfile.h"
#include "util/unix/messages_md.h"
#include "util/unix/xstring_md.h"

namespace uninstall {

namespace {

using nlohmann::json;

// Turns what a run gathered into a JSON document and gets it to its destination. openReportTarget
// settles the destination first, as either an open stream or a held directory plus a name, and
// deliverReport later chooses between writeTo and write by whether that stream is valid. So
// settling must come before delivery, with the same target passed to both. Failures travel as an
// errno or a message id, and tellReportNotWritten puts them into words.
constexpr char32_t kReplacement = 0xFFFD;

// The names of this process's open streams.
constexpr std::string_view kStandardOutputName = "-";
constexpr std::string_view kDevStdout = "/dev/stdout";
constexpr std::string_view kDevStderr = "/dev/stderr";
constexpr std::string_view kDescriptorDirectories[] = {"/dev/fd/", "/proc/self/fd/"};

constexpr mode_t kReportMode = 0644;

// UTF-8 has no form for the surrogates 0xD800 to 0xDFFF or for values above 0x10FFFF.
bool isScalarValue(std::uint32_t unit) {
    return unit <= 0x10FFFF && (unit < 0xD800 || unit > 0xDFFF);
}

// Does not check `c`: the caller passes a scalar value or kReplacement. For example 0x20AC takes
// the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The text as UTF-8, and whether that is exact.
std::string utf8(std::wstring_view text, bool& exact) {
    std::string out;
    out.reserve(text.size());
    exact = true;
    for (wchar_t c : text) {
        // Where wchar_t is signed, a negative unit becomes a value far above 0x10FFFF here and so
        // is replaced, not mistaken for ASCII.
        const auto unit = static_cast<std::uint32_t>(c);
        if (isScalarValue(unit)) {
            appendUtf8(out, unit);
        } else {
            appendUtf8(out, kReplacement);
            exact = false;
        }
    }
    return out;
}

// Sets `object[field]` to `text`; where UTF-8 cannot carry it exactly, the
// units follow in field + "_units".
void putText(json& object, const std::string& field, std::wstring_view text) {
    bool exact = true;
    object[field] = utf8(text, exact);
    // The array lists the whole text, not just the bad units, so a reader can rebuild it: 'a'
    // followed by 0xD800 gives [97, 55296]. A genuine U+FFFD in the text leaves `exact` true and
    // adds no array.
    if (!exact) {
        json units = json::array();
        for (wchar_t c : text) {
            units.push_back(static_cast<std::uint32_t>(c));
        }
        object[field + "_units"] = std::move(units);
    }
}

json entries(const std::vector<RunReport::Entry>& list, bool withProcesses) {
    json out = json::array();
    for (const RunReport::Entry& entry : list) {
        json item = json::object();
        putText(item, "path", entry.path);
        putText(item, "reason", entry.reason);
        // With the flag set, the array is written even when empty, so such items have one shape;
        // without it, processes an entry holds are left out.
        if (withProcesses) {
            json processes = json::array();
            for (const RunReport::Process& process : entry.processes) {
                json p = json::object();
                p["pid"] = process.pid;
                putText(p, "name", process.name);
                processes.push_back(std::move(p));
            }
            item["processes"] = std::move(processes);
        }
        out.push_back(std::move(item));
    }
    return out;
}

}  // namespace

// Error leaves the switch for the final return, which also covers a value outside the enumeration.
const char* outcomeName(RunOutcome outcome) {
    switch (outcome) {
        case RunOutcome::Removed:
            return "removed";
        case RunOutcome::Declined:
            return "declined";
        case RunOutcome::Blocked:
            return "blocked";
        case RunOutcome::Partial:
            return "partial";
        case RunOutcome::Interrupted:
            return "interrupted";
        case RunOutcome::Verified:
            return "verified";
        case RunOutcome::Differs:
            return "differs";
        case RunOutcome::Error:
            break;
    }
    return "error";
}

// Matches by exact path. The first entry's reason stays and the later one's is dropped; processes
// are appended without looking for duplicates. One path reported for pid 10 and then pid 20
// becomes one entry with two processes.
void RunReport::addInUse(Entry entry) {
    for (Entry& known : inUse) {
        if (known.path == entry.path) {
            known.processes.insert(known.processes.end(), entry.processes.begin(),
                                   entry.processes.end());
            return;
        }
    }
    inUse.push_back(std::move(entry));
}

// Until this is called the report says "error" with status 255, so a run that ends early is not
// taken for a success.
void RunReport::setOutcome(RunOutcome value, int exitStatus) {
    outcome = value;
    status = exitStatus;
}

// Every top-level field is written on each run, with null for an optional that was not set, so a
// reader need not test for missing keys. The json type sorts its keys, so the order of the
// assignments does not show in the output.
std::string RunReport::toJson() const {
    json doc = json::object();
    doc["format"] = kFormatVersion;
    doc["dry_run"] = dryRun;
    if (product) {
        putText(doc, "product", *product);
    } else {
        doc["product"] = nullptr;
    }
    if (logPath) {
        putText(doc, "log", *logPath);
    } else {
        doc["log"] = nullptr;
    }
    doc["outcome"] = outcomeName(outcome);
    doc["exit_status"] = status;
    doc["items_logged"] = itemsLogged;
    doc["items_removed"] = itemsRemoved;
    doc["stayed"] = entries(stayed, false);
    json keptItems = json::array();
    for (const auto& [entry, cause] : kept) {
        json item = json::object();
        putText(item, "path", entry.path);
        putText(item, "reason", entry.reason);
        // Stored as given, without putText, so the cause must already be valid UTF-8.
        item["cause"] = cause;
        keptItems.push_back(std::move(item));
    }
    doc["kept"] = std::move(keptItems);
    if (record) {
        json state = json::object();
        state["state"] = record->state;
        putText(state, "path", record->path);
        // An empty reason becomes null here, while the item lists write it as an empty string.
        if (record->reason.empty()) {
            state["reason"] = nullptr;
        } else {
            putText(state, "reason", record->reason);
        }
        doc["record"] = std::move(state);
    } else {
        doc["record"] = nullptr;
    }
    json differing = json::array();
    for (const ItemDifference& difference : differences) {
        json item = json::object();
        putText(item, "path", difference.entry.path);
        putText(item, "reason", difference.entry.reason);
        item["difference"] = difference.what;
        item["config"] = difference.config;
        differing.push_back(std::move(item));
    }
    doc["differences"] = std::move(differing);
    json blockers = json::object();
    blockers["in_use"] = entries(inUse, true);
    blockers["unremovable"] = entries(unremovable, false);
    doc["blockers"] = std::move(blockers);
    if (error) {
        putText(doc, "error", *error);
    } else {
        doc["error"] = nullptr;
    }
    // Every text went through utf8() above, so dump() cannot meet invalid
    // UTF-8.
    return doc.dump(2) + "\n";
}

// The document is built before the temporary file is created, so an exception while building it
// touches no file. The first failing step ends the sequence, and commit() is reached only after a
// complete write.
int RunReport::write(const std::string& nativePath, int base) const {
    const std::string text = toJson();
    AtomicFile file;
    int error = file.create(nativePath, kReportMode, AtomicFile::Existing::RegularFileOnly, base);
    if (error == 0) {
        error = file.write(text);
    }
    return error != 0 ? error : file.commit();
}

// Unlike write(), this cannot be undone: after a failure the reader may already hold part of the
// document.
int RunReport::writeTo(int fd) const {
    return writeAll(fd, toJson());
}

int streamDescriptorOf(std::string_view path) {
    if (path == kStandardOutputName || path == kDevStdout) {
        return STDOUT_FILENO;
    }
    if (path == kDevStderr) {
        return STDERR_FILENO;
    }
    for (std::string_view directory : kDescriptorDirectories) {
        if (!path.starts_with(directory)) {
            continue;
        }
        const std::string_view digits = path.substr(directory.size());
        int fd = -1;
        const auto [end, failure] =
            std::from_chars(digits.data(), digits.data() + digits.size(), fd);
        // The whole rest must be one number that fits an int: "/dev/fd/3" gives 3, while
        // "/dev/fd/3x", "/dev/fd/" and "/dev/fd/03" fall through to -1 and are then treated as
        // ordinary paths.
        if (failure == std::errc() && end == digits.data() + digits.size() && !digits.empty() &&
            fd >= 0 && (digits.size() == 1 || digits.front() != '0')) {
            return fd;
        }
    }
    return -1;
}

namespace {

// The report as a stream: the descriptor `fd` of ours, duplicated so that
// it stays whatever the run does with its own.
void openStream(ReportTarget& target, int fd) {
    // Asks for the lowest free descriptor from 3 up, so the copy cannot land on 0, 1 or 2 even if
    // one of those is closed. Close-on-exec keeps it from programs the run starts.
    target.stream = UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
    if (!target.stream.valid()) {
        target.error = errno;
        return;
    }
    // A read-only descriptor duplicates without complaint, so the access mode is checked now;
    // otherwise the failure would show only at the final write.
    const int flags = ::fcntl(target.stream.get(), F_GETFL);
    if (flags < 0) {
        target.error = errno;
    } else if ((flags & O_ACCMODE) == O_RDONLY) {
        target.error = EBADF;
    }
}

// A FIFO at `name` in the target's directory: opened for writing without
// waiting, so that a FIFO nobody reads refuses the run instead of hanging
// it, and written as a stream at the end.
void openFifo(ReportTarget& target) {
    UniqueFd fifo(::openat(target.directory.get(), target.name.c_str(),
                           O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!fifo.valid()) {
        // ENXIO is how a non-blocking open for writing reports a FIFO without a reader.
        if (errno == ENXIO) {
            target.reason = msg::ReportNoReader;
        } else {
            target.error = errno;
        }
        return;
    }
    // Whatever stood at the name when it was looked at, what was opened
    // must be a FIFO too.
    struct stat status;
    if (::fstat(fifo.get(), &status) != 0) {
        target.error = errno;
        return;
    }
    if (!S_ISFIFO(status.st_mode)) {
        target.reason = msg::ReportNotFile;
        return;
    }
    // Back to blocking mode, other flags kept: a full pipe then makes the final write wait for a
    // slow reader instead of failing with EAGAIN.
    const int flags = ::fcntl(fifo.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fifo.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        target.error = errno;
        return;
    }
    // Handed over only after all checks passed; on the earlier returns `fifo` closes itself and
    // the target's stream stays invalid.
    target.stream = std::move(fifo);
}

// Says on standard error, with the severe error's caption, that the report
// could not be written to `path` and why: the system's text for `error`, or
// message `reason` when `error` is 0. Never throws.
void tellReportNotWritten(std::string_view path, int error, int reasonId = 0) noexcept {
    // Loading and formatting the text can throw, which would end the process in a noexcept
    // function, so the handler falls back to a fixed English line.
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

}  // namespace

// Stream names are tried first, so they never reach the file system lookup. The caller must check
// ok() before using the result, since some failures leave a descriptor open in it.
ReportTarget openReportTarget(const std::string& path) {
    ReportTarget target;
    if (const int fd = streamDescriptorOf(path); fd >= 0) {
        target.standardOutput = fd == STDOUT_FILENO;
        openStream(target, fd);
        return target;
    }
    const std::size_t slash = path.rfind('/');
    // "out/r.json" splits into "out" and "r.json", "/r.json" into "/" and "r.json", and plain
    // "r.json" gets ".".
    const std::string parent =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    target.name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A path ending in a slash, such as "out/", leaves no name to create.
    if (target.name.empty() || target.name == "." || target.name == "..") {
        target.error = EINVAL;
        return target;
    }
    // O_PATH is enough for a descriptor that serves only as the base of later lookups, and it
    // needs no read permission on the directory.
    target.directory = UniqueFd(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!target.directory.valid()) {
        target.error = errno;
        return target;
    }
    struct stat status;
    // Looks at a link itself, not at what it points to; otherwise the S_ISLNK case could not
    // occur. ENOENT is no failure: the report will be a new file.
    if (::fstatat(target.directory.get(), target.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            target.error = errno;
            return target;
        }
    } else if (S_ISLNK(status.st_mode)) {
        target.reason = msg::ReportIsLink;
        return target;
    } else if (S_ISFIFO(status.st_mode)) {
        openFifo(target);
        return target;
    } else if (!S_ISREG(status.st_mode)) {
        target.reason = msg::ReportNotFile;
        return target;
    }
    // A file: its directory must take one now, not only at the end.
    AtomicFile probe;
    target.error = probe.create(target.name, kReportMode, AtomicFile::Existing::RegularFileOnly,
                                target.directory.get());
    // The name was free or a regular file a moment ago, so something else has appeared there
    // since; the message says more than the errno would.
    if (target.error == EEXIST) {
        target.error = 0;
        target.reason = msg::ReportNotFile;
    }
    return target;
}

bool settleReportTarget(const std::string& path, ReportTarget& target) {
    target = openReportTarget(path);
    int error = target.error;
    if (target.ok() && target.standardOutput) {
        // Text still buffered belongs to the original standard output; flushed after the switch,
        // it would be lost in /dev/null. The report's own duplicate was already taken by
        // openReportTarget.
        std::fflush(stdout);
        const UniqueFd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        if (!null.valid() || ::dup2(null.get(), STDOUT_FILENO) < 0) {
            error = errno;
        }
    }
    // `error` also covers a failed redirection, which is not recorded in `target`, so callers go
    // by the return value and not by target.ok().
    if (error != 0 || target.reason != 0) {
        selectLanguage(lang::FromLocale);
        tellReportNotWritten(path, error, target.reason);
        return false;
    }
    return true;
}

bool deliverReport(const RunReport& report, const ReportTarget& target, const std::string& path) {
    int error = 0;
    // Building the document allocates and may throw; any exception is reported as ENOMEM, so the
    // caller still gets false.
    try {
        error = target.stream.valid() ? report.writeTo(target.stream.get())
                                      : report.write(target.name, target.directory.get());
    } catch (...) {
        error = ENOMEM;
    }
    if (error == 0) {
        return true;
    }
    // Something other than a regular file was put at the name meanwhile.
    const bool notFile = error == EEXIST && !target.stream.valid();
    // Passing error 0 makes tellReportNotWritten use the message id instead of the system's text.
    tellReportNotWritten(path, notFile ? 0 : error, notFile ? msg::ReportNotFile : 0);
    return false;
}

}  // namespace uninstall
